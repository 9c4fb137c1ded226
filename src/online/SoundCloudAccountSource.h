#pragma once
// What the upload dialog needs of the page that keeps the SoundCloud account (the Connect
// settings page implements it; the dialog finds the page through the settings store).
// The page, a QObject, also carries the signals setUpdateVisible(bool), emitted each time
// a sign-in delivered account data, and connectionLoaded(), once the stored account has
// been read.

class SoundCloudProfile;
class SoundCloudWidget;

class SoundCloudAccountSource {
public:
    virtual ~SoundCloudAccountSource() = default;
    virtual bool isConnected() const = 0;
    virtual SoundCloudProfile* getSoundCloudProfile() const = 0;
    virtual SoundCloudWidget* getSoundCloudWidget() const = 0;
    // The stored account has been read (the keychain answers asynchronously).
    virtual bool loaded() const = 0;
};
