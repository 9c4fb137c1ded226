/*
 * Keeps a SoundCloud account connected from one run to the next. open_settings() asks the keychain
 * for the token, and tokenRead() joins the answer with the deciphered name, id and avatar address
 * in m_connection and in the profile. A sign-in travels the other way: receiveProfileUpdated()
 * copies the profile into m_connection, and store() writes it out once apply_settings() is
 * followed by close_settings(). Keychain answers arrive through callbacks, so m_pendingJobs holds
 * back reads while a write or removal runs, and m_readGeneration discards answers that a newer
 * read has overtaken.
 */
#include "settings/settings_connect.h"

#include "app/app_settings.h"
#include "app/settings_manager.h"
#include "online/online_messages.h"
#include "online/online_settings.h"
#include "online/SecretStore.h"
#include "online/SimpleCrypt.h"
#include "online/SoundCloudProfile.h"
#include "online/SoundCloudWidget.h"

#include <QCoreApplication>
#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace dj {

namespace {

using dj::online::SecretStore;

const char* kUserName = "SC-userName";
const char* kId = "SC-ID";
const char* kAvatar = "SC-avatar-url";
const char* kLegacyToken = "SC-token";

QString buttonStyle(const char* picture)
{
    return QStringLiteral("QPushButton {border-image:url(%1) 0 2 0 2; border-top: 0px transparent;border-left: 2px "
                          "transparent; border-bottom: 0px transparent;border-right: 2px transparent;border-radius:26px;}"
                          "QPushButton:normal {border-image:url(%1);}QPushButton:hover "
                          "{border-image:url(%1);}QPushButton:pressed {border-image:url(%1);}"
                          "QPushButton::menu-indicator{background: transparent;}")
        .arg(QLatin1String(picture));
}

QString stored(const char* key)
{
    return settings_manager::instance()->get_property(SETTINGS_CONNECT, QLatin1String(key));
}

// The deciphered text of a stored value (empty when it does not decipher).
QString deciphered(const char* key)
{
    const QString text = stored(key);
    return text.isEmpty() ? QString() : SimpleCrypt(dj::online::connectCipherKey()).decryptToString(text);
}

} // namespace

void Ui_settings_connect::setupUi(QWidget* form)
{
    form->setObjectName(QStringLiteral("settings_connect"));
    form->resize(392, 300);
    form->setWindowTitle(QCoreApplication::translate("settings_connect", "Form"));
    auto* verticalLayout = new QVBoxLayout(form);
    auto* verticalLayout_2 = new QVBoxLayout();
    auto* horizontalLayout_2 = new QHBoxLayout();
    horizontalLayout_2->setContentsMargins(-1, 0, -1, -1);
    _connectPushButton = new QPushButton(form);
    _connectPushButton->setObjectName(QStringLiteral("_connectPushButton"));
    _connectPushButton->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    _connectPushButton->setMinimumSize(242, 29);
    horizontalLayout_2->addWidget(_connectPushButton);
    _userNameLabel = new QLabel(form);
    _userNameLabel->setObjectName(QStringLiteral("_userNameLabel"));
    // The name comes from the online account, so it is shown literally and markup in it is not
    // rendered.
    _userNameLabel->setTextFormat(Qt::PlainText);
    horizontalLayout_2->addWidget(_userNameLabel);
    verticalLayout_2->addLayout(horizontalLayout_2);
    verticalLayout_2->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
    verticalLayout->addLayout(verticalLayout_2);
}

settings_connect::settings_connect(QWidget* parent) : settings_panel(SETTINGS_CONNECT, parent)
{
    ui.setupUi(this);
    m_profile = new SoundCloudProfile();
    connect(ui._connectPushButton, &QPushButton::pressed, this, &settings_connect::buttonConnectPressed);
    // The connection read now is stored again at once, freshly enciphered.
    m_storeAfterLoad = true;
    // The migration comes first: if it starts a keychain write, m_pendingJobs is 1 and the
    // open_settings() below returns at once; the write's callback brings the count back to 0 and
    // calls open_settings() again.
    migrateLegacyValues();
    open_settings();
    Update();
}

settings_connect::~settings_connect()
{
    // The widget was handed this same profile, so it is given null before the profile is deleted.
    if (m_signIn)
        m_signIn->SetCurrentProfile(nullptr);
    delete m_profile.data();
}

void settings_connect::migrateLegacyValues()
{
    // Older versions kept the token enciphered in the settings document beside the other
    // three values. It is read once and moves to the keychain; the other values stay.
    const QString legacyToken = stored(kLegacyToken);
    if (legacyToken.isEmpty())
        return;
    // Deciphered before the key is removed, because deciphered() reads the same key. A text that
    // does not decipher is dropped along with its key.
    const QString token = deciphered(kLegacyToken);
    dj::online::removeStoredKey(SETTINGS_CONNECT, QLatin1String(kLegacyToken));
    if (token.isEmpty())
        return;
    ++m_pendingJobs;
    m_keychainHolds.reset();
    SecretStore::write(QLatin1String(SecretStore::kToken), token, this, [this, token](SecretStore::Result result) {
        --m_pendingJobs;
        if (result != SecretStore::Ok)
            tellCannotRemember();
        else
            m_keychainHolds = token;
        open_settings();
    });
}

void settings_connect::tellCannotRemember()
{
    dj::online::showBox(this, QMessageBox::Warning, tr("SoundCloud"),
                        tr("No keychain service is available, so your SoundCloud account cannot be remembered. "
                           "It stays connected until the program ends."));
}

void settings_connect::open_settings()
{
    if (m_pendingJobs > 0)
        return; // the migration reads again when its value is in the keychain
    // If two reads overlap, they carry for example 1 and 2; the answer to 1 finds m_readGeneration
    // at 2 and is ignored. The number also rises on the path without a keychain read, so an older
    // answer cannot overwrite its result.
    const int generation = ++m_readGeneration;
    if (deciphered(kId).isEmpty() && deciphered(kUserName).isEmpty()) {
        // No account was stored: the keychain is not asked (nor unlocked) for nothing.
        tokenRead(SecretStore::NotFound, QString());
        return;
    }
    SecretStore::read(QLatin1String(SecretStore::kToken), this,
                      [this, generation](SecretStore::Result result, const QString& token) {
                          if (generation == m_readGeneration)
                              tokenRead(result, token);
                      });
}

void settings_connect::tokenRead(int result, const QString& token)
{
    // Three outcomes: Unavailable leaves the content unknown, Ok records the token, and any other
    // result records an empty text, meaning the keychain is known to hold nothing.
    if (result == SecretStore::Unavailable)
        m_keychainHolds.reset();
    else
        m_keychainHolds = result == SecretStore::Ok ? token : QString();
    if (result != SecretStore::Ok || token.isEmpty()) {
        if (result == SecretStore::Unavailable)
            qWarning() << "settings_connect: the keychain is not available; no account is restored";
        m_connection.token.clear();
    } else {
        m_connection.token = token;
        // A field whose stored text is empty keeps its value.
        if (!stored(kUserName).isEmpty())
            m_connection.userName = deciphered(kUserName);
        if (!stored(kId).isEmpty())
            m_connection.id = deciphered(kId);
        if (!stored(kAvatar).isEmpty())
            m_connection.avatarUrl = deciphered(kAvatar);
        m_connection.connected = true;
        // Disconnect() deletes the profile, so a later read that finds a token has to build a new
        // one.
        if (!m_profile)
            m_profile = new SoundCloudProfile();
        m_profile->setId(m_connection.id.toULongLong());
        m_profile->setUsername(m_connection.userName);
        m_profile->setToken(m_connection.token);
        m_profile->setAvatar(m_connection.avatarUrl);
        if (!m_connection.avatarUrl.isEmpty()) {
            // m_signIn is null until it is first needed, and fetching the avatar is one such need;
            // the widget stays hidden.
            ensureSignIn();
            m_signIn->SetCurrentProfile(m_profile);
            m_signIn->SendRequestForAvatar(QUrl(m_connection.avatarUrl));
        }
        m_profile->setIsConnected(m_connection.connected);
        // Update() copies the token and the connected flag back out of the profile, so the profile
        // must be filled first.
        Update();
    }
    // The runtime settings take the connection at construction and whenever it is stored.
    if (m_storeAfterLoad)
        global_settings.update([this](app_settings_values& s) { s.connect = m_connection; });
    m_loaded = true;
    // Runs after the first completed read only, as the flag is cleared here. By then
    // m_keychainHolds matches what was read, so store() enciphers the three values again but sends
    // the keychain nothing.
    if (m_storeAfterLoad) {
        m_storeAfterLoad = false;
        // Without an answer of the keychain the account is not known, so what is stored stays.
        if (result != SecretStore::Unavailable) {
            m_savePending = true;
            close_settings();
        }
    }
    emit connectionLoaded();
}

// The sign-in window closes either way, but the account is written only if apply_settings() came
// before and cancel_settings() did not follow it.
void settings_connect::close_settings()
{
    if (m_signIn)
        m_signIn->close();
    if (!m_savePending)
        return;
    m_savePending = false;
    store();
}

bool settings_connect::apply_settings()
{
    m_savePending = true;
    return true;
}

void settings_connect::cancel_settings()
{
    m_savePending = false;
}

void settings_connect::store()
{
    global_settings.update([this](app_settings_values& s) { s.connect = m_connection; });
    // The name, id and avatar address, each enciphered afresh, always all three.
    SimpleCrypt crypt(dj::online::connectCipherKey());
    settings_manager* store = settings_manager::instance();
    store->set_property(SETTINGS_CONNECT, QLatin1String(kUserName), crypt.encryptToString(m_connection.userName));
    store->set_property(SETTINGS_CONNECT, QLatin1String(kId), crypt.encryptToString(m_connection.id));
    store->set_property(SETTINGS_CONNECT, QLatin1String(kAvatar), crypt.encryptToString(m_connection.avatarUrl));
    // The token lives in the keychain; no token (not connected) leaves none there.
    if (m_connection.token.isEmpty()) {
        forgetToken();
        return;
    }
    // An unknown m_keychainHolds never equals a token, so after a failed job the write is tried
    // again.
    if (m_keychainHolds == m_connection.token)
        return;
    // A copy, since m_connection.token may change before the callback runs, which must record the
    // text that was written.
    const QString token = m_connection.token;
    ++m_pendingJobs;
    m_keychainHolds.reset();
    SecretStore::write(QLatin1String(SecretStore::kToken), token, this, [this, token](SecretStore::Result result) {
        --m_pendingJobs;
        if (result != SecretStore::Ok)
            tellCannotRemember();
        else
            m_keychainHolds = token;
    });
}

// Returns early only when the keychain is known to hold nothing; an unknown content still leads to
// a removal.
void settings_connect::forgetToken()
{
    if (m_keychainHolds && m_keychainHolds->isEmpty())
        return;
    ++m_pendingJobs;
    m_keychainHolds.reset();
    SecretStore::remove(QLatin1String(SecretStore::kToken), this, [this](SecretStore::Result result) {
        --m_pendingJobs;
        // NotFound serves as well as Ok, since nothing is left there in both cases. After another
        // result the content stays unknown, and the next store() without a token tries again.
        if (result == SecretStore::Ok || result == SecretStore::NotFound)
            m_keychainHolds = QString();
    });
}

void settings_connect::ensureSignIn()
{
    if (m_signIn)
        return;
    // Created once and connected in the same place, so ProfileUpdated does not reach the slot
    // twice.
    m_signIn = new SoundCloudWidget(m_profile, this);
    m_signIn->hide();
    connect(m_signIn, &SoundCloudWidget::ProfileUpdated, this, &settings_connect::receiveProfileUpdated);
}

SoundCloudProfile* settings_connect::getSoundCloudProfile() const
{
    return m_profile.data();
}

bool settings_connect::isConnected() const
{
    return m_profile && m_profile->IsConnected();
}

void settings_connect::buttonConnectPressed()
{
    if (isConnected())
        Disconnect();
    else
        Connect();
}

void settings_connect::Connect()
{
    if (!m_profile)
        m_profile = new SoundCloudProfile();
    ensureSignIn();
    // Needed even when the widget exists, because Disconnect() leaves it with a null profile.
    m_signIn->SetCurrentProfile(m_profile);
    m_signIn->AuthenticateToSoundCloud();
    m_signIn->show();
}

// Update() then empties the token in m_connection while the name, id and avatar address stay, so a
// confirmed close makes store() remove the token from the keychain and write the other three.
void settings_connect::Disconnect()
{
    if (m_signIn)
        m_signIn->SetCurrentProfile(nullptr);
    delete m_profile.data();
    m_profile = nullptr;
    // The stored connection changes only when the settings window is confirmed.
    Update();
}

void settings_connect::receiveProfileUpdated()
{
    if (m_profile) {
        m_connection.id = QString::number(m_profile->getId());
        m_connection.connected = m_profile->IsConnected();
        m_connection.token = m_profile->getToken();
        m_connection.userName = m_profile->getUsername();
        m_connection.avatarUrl = m_profile->getAvatar();
        emit setUpdateVisible(true);
    }
    Update();
}

// Besides the look of the button, this brings the token and the connected flag in m_connection
// into line with the profile.
void settings_connect::Update()
{
    if (isConnected()) {
        ui._connectPushButton->setStyleSheet(buttonStyle(":/sampler/button_SC_disconnect.png"));
        ui._connectPushButton->setFixedSize(140, 29);
        ui._userNameLabel->setText(m_profile->getUsername());
        m_connection.connected = m_profile->IsConnected();
        m_connection.token = m_profile->getToken();
    } else {
        ui._connectPushButton->setStyleSheet(buttonStyle(":/sampler/button_SC_connect.png"));
        ui._connectPushButton->setFixedSize(242, 29);
        ui._userNameLabel->clear();
        m_connection.connected = false;
        m_connection.token.clear();
    }
}

} // namespace dj
