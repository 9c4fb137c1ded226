/*
 * Pins down what counts as equal and what a copy carries for the value types that describe tracks
 * and audio outputs. Equality leaves out some members on purpose, and for track info assignment
 * and copy construction give different results. Audio elements hold their device through a shared
 * pointer, so they compare the device's contents while copies still refer to the same record. The
 * tests change one member at a time, so a failure points to the member concerned.
 */
#include <gtest/gtest.h>

#include "app/AudioElement.h"
#include "app/bus/audiotypes.h"

#include <QVariant>

using namespace dj;

TEST(StoreAudioTypes, MediaInfoEqualityIgnoresDeckAndComment)
{
    AudioMediaInfo a;
    a.path = "/m/a.mp3";
    a.title = "A";
    a.year = "1999";
    a.bpm = 128.0f;
    AudioMediaInfo b = a;
    // Only the deck number and the comment differ from a here, so two records of one file stay
    // equal whichever deck holds them.
    b.deckNumber = 2;
    b.comment = "other";
    EXPECT_TRUE(a == b);

    AudioMediaInfo c = a;
    c.year = "2000";
    EXPECT_FALSE(a == c);

    AudioMediaInfo d = a;
    d.cover = QImage(2, 2, QImage::Format_RGB32);
    d.cover.fill(Qt::red);
    EXPECT_FALSE(a == d);
    AudioMediaInfo e = d;
    // This image is built separately with the same pixels, so it shares no data with d's cover.
    // Equality must come from the pixels, not from a shared buffer.
    e.cover = QImage(2, 2, QImage::Format_RGB32);
    e.cover.fill(Qt::red);
    EXPECT_TRUE(d == e) << "covers compare by content";
}

TEST(StoreAudioTypes, TrackInfoAssignmentKeepsTheTargetsKeyTextAndFlags)
{
    AUDIOTrackInfo source;
    source.title = "S";
    source.keyResults.key = 7;
    source.keyResults.score = 0.75f;
    source.keyResults.path = "source";
    source.keyResults.flag = true;
    source.bpmResults.bpm = 124;
    source.bpmResults.path = "/m/s.mp3";
    source.bpmResults.flag = true;
    source.bpmResults.beats = {{0.5, 124.f, 1.f}};
    source.timeSignature = 3;
    source.maxValGain = -3.5f;

    // The target gets its own key path and keeps its default flags, so the checks below can tell a
    // kept member from a copied one.
    AUDIOTrackInfo target;
    target.keyResults.path = "target";
    target = source;
    EXPECT_EQ(target.title, "S");
    EXPECT_EQ(target.keyResults.key, 7);
    EXPECT_EQ(target.keyResults.score, 0.75f);
    // Key and score were replaced, but the path beside them stays with the target.
    EXPECT_EQ(target.keyResults.path, "target");
    EXPECT_FALSE(target.keyResults.flag);
    EXPECT_EQ(target.bpmResults.bpm, 124);
    EXPECT_EQ(target.bpmResults.path, "/m/s.mp3");
    EXPECT_EQ(target.bpmResults.beats.size(), 1);
    // The tempo results follow a different rule from the key results: their path is copied, and
    // only the flag stays behind.
    EXPECT_FALSE(target.bpmResults.flag);
    EXPECT_EQ(target.timeSignature, 3);
    EXPECT_EQ(target.maxValGain, -3.5f);

    // Copy construction takes everything, including the members that assignment leaves alone.
    // Replacing one with the other therefore changes the result.
    const AUDIOTrackInfo copy(source);
    EXPECT_EQ(copy.keyResults.path, "source");
    EXPECT_TRUE(copy.keyResults.flag);
    EXPECT_TRUE(copy.bpmResults.flag);

    // A copy carried in a variant (the queued-signal path) keeps every member.
    registerAudioValueTypes();
    const QVariant v = QVariant::fromValue(source);
    EXPECT_EQ(v.value<AUDIOTrackInfo>().keyResults.path, "source");
    // Looking a type up by name works only once it is registered, so this depends on the
    // registerAudioValueTypes call above.
    EXPECT_EQ(QMetaType::fromName("dj::AUDIOTrackInfo"), QMetaType::fromType<AUDIOTrackInfo>());
}

TEST(StoreAudioTypes, DefaultsOfTrackInfo)
{
    const AUDIOTrackInfo info;
    // Unlike the -1 defaults below, 90 looks like a real tempo, so the bpm value alone does not
    // show that nothing has been measured.
    EXPECT_EQ(info.bpmResults.bpm, 90);
    EXPECT_EQ(info.bpmResults.timeSignature, -1);
    EXPECT_EQ(info.keyResults.key, -1);
    EXPECT_EQ(info.timeSignature, -1);
    EXPECT_EQ(info.bpmOffset, -1.0);
    EXPECT_EQ(info.maxValGain, 0.0f);
    EXPECT_FALSE(info.analyzed);
}

TEST(StoreAudioTypes, AudioElementEquality)
{
    using namespace dj::audio;
    // Each call creates a new device record, so two elements built with it can be equal only if
    // the fields are compared and not the pointers.
    auto device = [](const char* name, const char* id, bool input, AudioDeviceTypeEnum type = DEVICE_SYSTEM) {
        auto d = QSharedPointer<AudioDevice>::create();
        d->name = name;
        d->id = id;
        d->input = input;
        d->type = type;
        return d;
    };
    AudioElement a;
    a.type = Headphones;
    a.channel = 2;
    a.device = device("Card", "id-1", false);

    // Same name, other id: the id takes no part in the comparison.
    AudioElement sameNameOtherId = a;
    sameNameOtherId.device = device("Card", "id-2", false);
    EXPECT_TRUE(a == sameNameOtherId);

    struct Case { const char* what; AudioElement other; };
    AudioElement otherName = a; otherName.device = device("Card 2", "id-1", false);
    AudioElement otherInput = a; otherInput.device = device("Card", "id-1", true);
    AudioElement otherKind = a; otherKind.device = device("Card", "id-1", false, DEVICE_ASIO);
    // reset() clears only this copy's pointer; a still holds its device. The comparison must
    // therefore cope with a null device on one side, and on both sides further down.
    AudioElement noDevice = a; noDevice.device.reset();
    AudioElement otherChannel = a; otherChannel.channel = 0;
    AudioElement otherMono = a; otherMono.mono = true;
    AudioElement otherType = a; otherType.type = Master;
    // Every case departs from a in a single member, so each one proves that its member is
    // compared.
    for (const Case& c : {Case{"name", otherName}, Case{"input", otherInput}, Case{"kind", otherKind},
                          Case{"no device", noDevice}, Case{"channel", otherChannel},
                          Case{"mono", otherMono}, Case{"type", otherType}})
        EXPECT_FALSE(a == c.other) << c.what;

    AudioElement none1 = noDevice;
    EXPECT_TRUE(noDevice == none1);

    // Copies share the device record.
    AudioElement copy = a;
    // Writing through the copy renames the device of a as well. To change the device of one
    // element alone, give it a new record, as the cases above do.
    copy.device->name = "Renamed";
    EXPECT_EQ(a.device->name, "Renamed");
}
