/*
 * Builds the recording page and carries one cfg_record between the settings store, the widgets and
 * global_settings. open_settings() reads the store, replacing unusable values by factory ones, and
 * fill() puts the result into the widgets, whose slots react as they would to the user. apply()
 * checks the path and sets m_applied; close_settings() then either saves what the widgets show or
 * reloads the store to drop the edits. The constructor runs this cycle once without a
 * notification, so that the runtime settings are filled before the page is first opened.
 */
#include "settings/settings_record_ui.h"

#include "app/FileUtils.h"
#include "app/app_settings.h"
#include "app/settings_manager.h"
#include "audio/sampler/BassRecordThread.h"
#include "settings/settings_styles.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QVBoxLayout>

#include <algorithm>

namespace dj::audio {

namespace {

const char* const kBrowseStyle =
    "QPushButton{border-image:url(:/sampler/btn_browse_normal_settings.png);}"
    "QPushButton:hover{border-image:url(:/sampler/btn_browse_over_settings.png);}"
    "QPushButton:pressed{border-image:url(:/sampler/btn_browse_pressed_settings.png);}"
    "QPushButton::menu-indicator{background: transparent;}";

const QString kLame = QStringLiteral("/usr/bin/lame");

// Holds the replacement for the message box in apply(). It is one callback shared by all pages;
// while it is empty, the message box is shown.
settings_record_ui::Warner& warner()
{
    static settings_record_ui::Warner w;
    return w;
}

// The values live under SETTINGS_AUDIO, although the page itself registers and notifies as
// SETTINGS_RECORD. get() and put() have to use the same category.
QString get(const QString& key)
{
    return settings_manager::instance()->get_property(SETTINGS_AUDIO, key);
}

void put(const QString& key, const QString& value)
{
    settings_manager::instance()->set_property(SETTINGS_AUDIO, key, value);
}

// For "/data/Mix/rec" the last slash is at 9, and left(10) keeps "/data/Mix/". The slash has to
// stay, because absolutePath() drops whatever follows the last one and would otherwise return
// "/data". Text without a slash belongs to the working directory.
QString folderOf(const QString& text)
{
    const int slash = text.lastIndexOf(QLatin1Char('/'));
    return slash >= 0 ? QFileInfo(text.left(slash + 1)).absolutePath() : QDir::currentPath();
}

QString nameOf(const QString& text)
{
    return text.mid(text.lastIndexOf(QLatin1Char('/')) + 1);
}

} // namespace

void settings_record_ui::setWarner(Warner w)
{
    warner() = std::move(w);
}

settings_record_ui::settings_record_ui(QWidget* parent) : settings_panel(SETTINGS_RECORD, parent)
{
    setObjectName(QStringLiteral("settings_record_ui"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(tr("Recording file:"), this));
    auto* fileRow = new QHBoxLayout();
    fileRow->setSpacing(6);
    m_file = new QLineEdit(this);
    m_file->setObjectName(QStringLiteral("recordFile"));
    auto* browse = new QPushButton(this);
    browse->setFixedSize(22, 22);
    browse->setStyleSheet(QString::fromLatin1(kBrowseStyle));
    fileRow->addWidget(m_file);
    fileRow->addWidget(browse);
    layout->addLayout(fileRow);

    auto* qualityRow = new QHBoxLayout();
    qualityRow->setSpacing(6);
    auto* qualityLabel = new QLabel(tr("Compression Quality "), this);
    qualityLabel->setMaximumSize(150, 60);
    m_quality = new QComboBox(this);
    for (int q = 1; q <= 10; ++q)
        m_quality->addItem(QString::number(q));
    m_quality->setCurrentIndex(4);
    m_quality->setMaximumSize(60, 60);
    qualityRow->addWidget(qualityLabel);
    qualityRow->addWidget(m_quality);
    qualityRow->addStretch();
    layout->addLayout(qualityRow);

    layout->addWidget(new QLabel(tr("Split file at size:"), this));
    m_split = new QComboBox(this);
    // The sizes count units of 1024 bytes: 650 MB is 650 * 1024 = 665600. The last one is 4 * 1024
    // * 1024 less one, 4194303. The factory file_size has to equal one of these numbers for fill()
    // to find it.
    m_split->addItem(QStringLiteral("650 MB"), 665600);
    m_split->addItem(QStringLiteral("700 MB"), 716800);
    m_split->addItem(QStringLiteral("1 GB"), 1048576);
    m_split->addItem(QStringLiteral("2 GB"), 2097152);
    m_split->addItem(QStringLiteral("4 GB"), 4194303);
    m_split->setCurrentIndex(4);
    layout->addWidget(m_split);

    // Rows that are built and take part in every load and save, but are not shown.
    QList<QWidget*> hidden;
    auto* formatLabel = new QLabel(QStringLiteral("Format:"), this);
    m_wave = new QRadioButton(QStringLiteral("wave"), this);
    m_mp3 = new QRadioButton(QStringLiteral("mp3"), this);
    auto* formats = new QButtonGroup(this);
    formats->addButton(m_wave);
    formats->addButton(m_mp3);
    auto* encoderBox = new QWidget(this);
    auto* encoderRow = new QHBoxLayout(encoderBox);
    encoderRow->setSpacing(16);
    m_encoder = new QLineEdit(encoderBox);
    m_encoderBrowse = new QPushButton(encoderBox);
    m_encoderBrowse->setFixedSize(22, 22);
    m_encoderBrowse->setStyleSheet(QString::fromLatin1(kBrowseStyle));
    encoderRow->addWidget(new QLabel(QStringLiteral("Encoder:"), encoderBox));
    encoderRow->addWidget(m_encoder);
    encoderRow->addWidget(m_encoderBrowse);
    auto* bitrateBox = new QWidget(this);
    auto* bitrateRow = new QHBoxLayout(bitrateBox);
    m_bitrate = new QComboBox(bitrateBox);
    for (int rate : BassRecordThread::bitrates())
        m_bitrate->addItem(QStringLiteral("%1 Kbs").arg(rate));
    bitrateRow->addWidget(new QLabel(QStringLiteral("Bitrate:"), bitrateBox));
    bitrateRow->addWidget(m_bitrate);
    bitrateRow->addStretch(150);
    auto* modeBox = new QWidget(this);
    modeBox->setStyleSheet(QStringLiteral("border:0;"));
    auto* modeRow = new QHBoxLayout(modeBox);
    modeRow->setContentsMargins(0, 0, 0, 0);
    m_full = new QRadioButton(tr("Full"), modeBox);
    m_full->setMinimumWidth(50);
    m_direct = new QRadioButton(tr("Direct"), modeBox);
    auto* modes = new QButtonGroup(this);
    modes->addButton(m_full);
    modes->addButton(m_direct);
    modeRow->addWidget(new QLabel(tr("Record Mode"), modeBox));
    modeRow->addSpacing(30);
    modeRow->addWidget(m_full);
    modeRow->addWidget(m_direct);
    modeRow->addStretch();
    auto* sizeLabel = new QLabel(tr("Record size limit:"), this);
    m_size = new QComboBox(this);
    for (int mb : {50, 100, 200, 500})
        m_size->addItem(QStringLiteral("%1 MB").arg(mb), mb);
    m_size->setCurrentIndex(2);
    hidden << formatLabel << m_wave << m_mp3 << encoderBox << bitrateBox << modeBox << sizeLabel << m_size;
    for (QWidget* w : hidden) {
        layout->addWidget(w);
        w->hide();
    }
    layout->addStretch();

    connect(browse, &QPushButton::clicked, this, &settings_record_ui::browseFolder);
    connect(m_encoderBrowse, &QPushButton::clicked, this, &settings_record_ui::browseEncoder);
    connect(m_encoder, &QLineEdit::textChanged, this, &settings_record_ui::encoderTextChanged);
    // A toggle also reports the button that is switched off, so each slot ignores false and the
    // newly chosen button alone sets the controls and the suffix.
    connect(m_wave, &QRadioButton::toggled, this, [this](bool on) {
        if (!on)
            return;
        m_encoder->setEnabled(false);
        m_encoderBrowse->setEnabled(false);
        m_bitrate->setEnabled(false);
        updateExtension(0);
    });
    connect(m_mp3, &QRadioButton::toggled, this, [this](bool on) {
        if (!on)
            return;
        m_encoder->setEnabled(true);
        m_encoderBrowse->setEnabled(true);
        m_bitrate->setEnabled(true);
        updateExtension(1);
    });
    connect(m_full, &QRadioButton::toggled, this, [this](bool on) {
        if (on) {
            m_current.direct_mode = false;
            m_size->setEnabled(false);
        }
    });
    connect(m_direct, &QRadioButton::toggled, this, [this](bool on) {
        if (on) {
            m_current.direct_mode = true;
            m_size->setEnabled(true);
        }
    });

    SetDefaultSettings();
    open_settings();
    dj::global_settings.setRecordSettings(m_current);
    // The first save stays silent and needs m_applied, as close_settings() would otherwise only
    // reload. m_notify is set again afterwards for later saves.
    m_notify = false;
    m_applied = true;
    close_settings();
    m_notify = true;
    m_applied = false;
}

// Fills m_factory and makes sure the default folder exists; mkpath() also accepts a folder that is
// already there. The numbers match items of the lists, so fill() can show them.
void settings_record_ui::SetDefaultSettings()
{
    m_factory = cfg_record();
    m_factory.format = 0;
    m_factory.bitrate = 128;
    const QString records = dj::get_user_directory() + QStringLiteral("/Records");
    QDir().mkpath(records + QStringLiteral("/Mix"));
    m_factory.directory = records + QStringLiteral("/Mix");
    m_factory.file_name = QStringLiteral("rec");
    m_factory.file_size = 4194303;
    m_factory.encoder = kLame;
    m_factory.direct_mode = false;
    m_factory.buffer_size = 200;
    m_factory.quality = 5;
}

// Starts from m_factory, so a field whose stored value cannot be used keeps the factory value,
// which is also written back to the store.
void settings_record_ui::GetSettings()
{
    // A value that parses is taken as it stands; the lists show what they offer of it and
    // the next save stores what they show.
    cfg_record r = m_factory;
    auto number = [&](const QString& key, qint32 factory) {
        bool ok = false;
        const int v = get(key).toInt(&ok);
        if (ok)
            return qint32(v);
        put(key, QString::number(factory));
        return factory;
    };
    auto text = [&](const QString& key, const QString& factory) {
        const QString v = get(key);
        if (!v.isEmpty())
            return v;
        put(key, factory);
        return factory;
    };
    r.format = number(QStringLiteral("record-format"), m_factory.format);
    r.bitrate = number(QStringLiteral("record-bitrate"), m_factory.bitrate);
    r.encoder = text(QStringLiteral("record-encoder"), m_factory.encoder);
    bool ok = false;
    // When the default is written below, the cast to qint64 matters: QString::number() of the
    // double 4194303 would give "4.1943e+06", which reads back as 4194300 and matches no item of
    // the split list.
    const double size = get(QStringLiteral("record-file-size")).toDouble(&ok);
    if (ok)
        r.file_size = size;
    else
        put(QStringLiteral("record-file-size"), QString::number(qint64(m_factory.file_size)));
    r.directory = text(QStringLiteral("record-directory"), m_factory.directory);
    const QString name = get(QStringLiteral("record-filename"));
    // The name is joined to the directory later, so an absolute path here would give a broken one
    // and is replaced by the factory name.
    if (name.isEmpty() || QFileInfo(name).isAbsolute())
        put(QStringLiteral("record-filename"), m_factory.file_name);
    else
        r.file_name = name;
    const int d = get(QStringLiteral("record-direct-mode")).toInt(&ok);
    if (ok)
        r.direct_mode = d != 0;
    else
        put(QStringLiteral("record-direct-mode"), QStringLiteral("0"));
    r.buffer_size = number(QStringLiteral("record-buffer-size"), m_factory.buffer_size);
    r.quality = number(QStringLiteral("encoding-quality"), m_factory.quality);
    m_current = r;
}

// Puts m_current into the widgets. The file text is set before the format buttons, because their
// slots edit the suffix in that text.
void settings_record_ui::fill()
{
    // Setting the encoder's text runs its slot, as any change of it does.
    m_encoder->setText(m_current.encoder);
    m_file->setText(m_current.directory + QLatin1Char('/') + m_current.file_name);
    // A button that was not selected yet runs its toggle slot, which sets the suffix; one
    // selected already leaves the name as it is.
    if (m_current.format == 0)
        m_wave->setChecked(true);
    else if (m_current.format == 1)
        m_mp3->setChecked(true);
    // A bitrate or file size that is not in its list leaves the selection as it was, and save()
    // then stores that selection.
    const auto& rates = BassRecordThread::bitrates();
    const auto it = std::find(rates.begin(), rates.end(), m_current.bitrate);
    if (it != rates.end())
        m_bitrate->setCurrentIndex(int(it - rates.begin()));
    for (int i = 0; i < m_split->count(); ++i)
        if (m_split->itemData(i).toDouble() == m_current.file_size) {
            m_split->setCurrentIndex(i);
            break;
        }
    m_encoderFolder = QFileInfo(m_current.encoder).isRelative() ? FileUtils::getAppDir()
                                                                 : QFileInfo(m_current.encoder).absolutePath();
    (m_current.direct_mode ? m_direct : m_full)->setChecked(true);
    const int size = m_size->findData(m_current.buffer_size);
    m_size->setCurrentIndex(size >= 0 ? size : m_size->findData(200));
    // A quality outside 1 to 10 selects no item.
    m_quality->setCurrentIndex(m_current.quality >= 1 && m_current.quality <= m_quality->count() ? m_current.quality - 1 : -1);
}

void settings_record_ui::open_settings()
{
    GetSettings();
    fill();
}

// Accepts an empty text, for which save() uses the factory name and folder. Otherwise
// "/data/Mix/rec" and "/data/Mix/rec.wav" pass, while names such as "rec.", "rec.WAV" and "a..b"
// fail: after a dot, the last part has to be exactly wav.
bool settings_record_ui::isValidRecordPath(const QString& text)
{
    if (text.isEmpty())
        return true;
    static const QRegularExpression folderPattern(QStringLiteral("\\*+|\\?+|\\:+|\\<+|\\>+|\"+|\\|+"));
    static const QRegularExpression namePattern(QStringLiteral("\\/+|\\\\+|\\*+|\\?+|\\:+|\\<+|\\>+|\"+|\\.{2,}|\\|+"));
    const QString folder = folderOf(text);
    const QStringList parts = folder.split(QLatin1Char('/'));
    // Part 0 is what stands before the first slash, empty for an absolute path. It is tested below
    // as a folder instead: an empty part plus a slash is the root. Deeper folders are not checked
    // for existence.
    for (int i = 1; i < parts.size(); ++i)
        if (parts[i].contains(folderPattern))
            return false;
    if (!QFileInfo(parts.value(0) + QLatin1Char('/')).isDir())
        return false;
    const QString name = nameOf(text);
    if (name.contains(namePattern))
        return false;
    if (name.contains(QLatin1Char('.')) && name.section(QLatin1Char('.'), -1) != QLatin1String("wav"))
        return false;
    return true;
}

// On success only the flag is set, and close_settings() does the saving. On failure the path held
// in m_current returns to the line edit after the warning, and the caller gets false.
bool settings_record_ui::apply()
{
    if (isValidRecordPath(m_file->text())) {
        m_applied = true;
        return true;
    }
    const QString text = tr("Not a valid path or file.");
    if (warner()) {
        warner()(this, text);
    } else {
        QMessageBox box(QMessageBox::Warning, QString(), settings_styles::centred(text), QMessageBox::Ok, this);
        box.setTextFormat(Qt::RichText);
        box.setStyleSheet(settings_styles::messageBox());
        box.setDefaultButton(QMessageBox::Ok);
        box.exec();
    }
    m_file->setText(m_current.directory + QLatin1Char('/') + m_current.file_name);
    return false;
}

bool settings_record_ui::apply_settings()
{
    return apply();
}


void settings_record_ui::save()
{
    const QString text = m_file->text();
    // An empty path also resets the split size to the factory value, whatever the list shows.
    m_current.file_size = text.isEmpty() ? m_factory.file_size : m_split->currentData().toDouble();
    put(QStringLiteral("record-file-size"), QString::number(qint64(m_current.file_size)));
    m_current.file_name = text.isEmpty() ? m_factory.file_name : nameOf(text);
    put(QStringLiteral("record-filename"), m_current.file_name);
    m_current.directory = text.isEmpty() ? m_factory.directory : folderOf(text);
    put(QStringLiteral("record-directory"), m_current.directory);
    m_current.format = m_wave->isChecked() ? 0 : 1;
    put(QStringLiteral("record-format"), QString::number(m_current.format));
    m_current.encoder = m_encoder->text();
    put(QStringLiteral("record-encoder"), m_current.encoder);
    const auto& rates = BassRecordThread::bitrates();
    // With nothing selected the index is -1, and clamp() makes it 0, the first rate. This needs a
    // list with at least one rate.
    m_current.bitrate = rates[size_t(std::clamp(m_bitrate->currentIndex(), 0, int(rates.size()) - 1))];
    put(QStringLiteral("record-bitrate"), QString::number(m_current.bitrate));
    m_current.direct_mode = m_direct->isChecked();
    put(QStringLiteral("record-direct-mode"), m_current.direct_mode ? QStringLiteral("1") : QStringLiteral("0"));
    m_current.buffer_size = m_size->currentData().toInt();
    put(QStringLiteral("record-buffer-size"), QString::number(m_current.buffer_size));
    // No selection is stored as 0. On loading, 0 is outside 1 to 10 and selects nothing again, so
    // the value survives the round trip.
    m_current.quality = m_quality->currentIndex() >= 0 ? m_quality->currentText().toInt() : 0;
    put(QStringLiteral("encoding-quality"), QString::number(m_current.quality));
    dj::global_settings.setRecordSettings(m_current);
    if (m_notify)
        emit dj::global_settings.settings_changed(SETTINGS_RECORD);
    m_applied = false;
}

// Without a successful apply() the edits are dropped by reloading, so the widgets match the store
// at the next opening.
void settings_record_ui::close_settings()
{
    if (m_applied)
        save();
    else
        open_settings();
}

void settings_record_ui::cancel_settings()
{
    open_settings();
    m_applied = false;
}

// Shows the factory values; they are saved only by a later apply() and close. An encoder text that
// changes is the exception, as its slot stores at once.
void settings_record_ui::default_settings()
{
    SetDefaultSettings();
    m_current = m_factory;
    fill();
}

// Looks for a dot in the name alone, so dots in folder names do not count. "/data/rec.wav" becomes
// "/data/rec.mp3" for format 1; for format 0 the suffix goes with its dot and "/data/rec" remains.
// A name without a suffix stays unchanged.
void settings_record_ui::updateExtension(int format)
{
    QString text = m_file->text();
    const QString name = nameOf(text);
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return;
    const QString suffix = name.mid(dot + 1);
    if (suffix.isEmpty())
        return;
    // The suffix ends the text, so the last match is that end and not an equal word in a folder
    // name. The dot stands just before it.
    const int at = text.lastIndexOf(suffix);
    if (format != 0)
        text.replace(at, suffix.size(), QStringLiteral("mp3"));
    else
        text.remove(at - 1, suffix.size() + 1);
    m_file->setText(text);
}

// Runs on each change, so also for a half-typed path. A text that names nothing existing, an empty
// one included, stores the factory encoder; a relative one is stored only if it is also found
// under m_encoderFolder; an absolute one is stored unchanged.
void settings_record_ui::encoderTextChanged(const QString& text)
{
    // Stored at once, whoever changes the text; the text itself stays as it is.
    const QFileInfo info(text);
    if (!info.exists()) {
        m_current.encoder = m_factory.encoder;
        put(QStringLiteral("record-encoder"), m_current.encoder);
    } else if (info.isRelative()) {
        const QString inFolder = m_encoderFolder + QLatin1Char('/') + text;
        if (QFileInfo::exists(inFolder)) {
            m_current.encoder = inFolder;
            put(QStringLiteral("record-encoder"), m_current.encoder);
        }
    } else {
        m_current.encoder = text;
        put(QStringLiteral("record-encoder"), m_current.encoder);
    }
}

// Changes only the line edit; m_current.directory follows in save(). A cancelled dialog returns an
// empty string.
void settings_record_ui::browseFolder()
{
    const QString folder = QFileDialog::getExistingDirectory(this, tr("Record File..."), m_current.directory + QLatin1Char('/'));
    if (folder.isEmpty())
        return;
    m_file->setText(folder + QLatin1Char('/') + m_current.file_name);
    updateExtension(m_current.format);
}

void settings_record_ui::browseEncoder()
{
    const QString stored = get(QStringLiteral("record-encoder"));
    QFileDialog dialog(this, tr("Recorder"), stored.isEmpty() ? FileUtils::getAppDir() : QFileInfo(stored).absolutePath());
    dialog.setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    dialog.setLabelText(QFileDialog::FileType, tr("Type"));
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setViewMode(QFileDialog::Detail);
    // Any program: encoders on this system carry no suffix.
    dialog.setFilter(QDir::Files | QDir::Executable | QDir::AllDirs | QDir::NoDotAndDotDot);
    dialog.setNameFilter(tr("Recorder (*)"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    const QString file = dialog.selectedFiles().first();
    // Setting the text runs encoderTextChanged(), which stores the chosen path. The dialog returns
    // an absolute path, so that slot does not need m_encoderFolder, which is updated only
    // afterwards.
    m_encoder->setText(file);
    m_encoderFolder = QFileInfo(file).absolutePath();
}

} // namespace dj::audio
