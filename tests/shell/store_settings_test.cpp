/*
 * Checks the settings store against a real config document in a temporary home folder. Each test
 * reaches the store through its single instance; releasing that instance writes the document, and
 * the next access loads it again, so a release followed by a read is a round trip through the
 * disk. Message boxes shown along the way are recorded and answered by the fixture. The tests go
 * from plain and structured values to unreadable documents, failed saves, the registry of pages,
 * the owner of the settings window and writes from several threads.
 */
#include <gtest/gtest.h>

#include "app/settings_manager.h"
#include "app/settings_panel.h"
#include "settings/settings_window.h"
#include "testkit/hostile_xml.h"
#include "testkit/modal_dialogs.h"
#include "testkit/testkit.h"

#include <QDir>
#include <QAbstractButton>
#include <QFile>
#include <QMessageBox>
#include <QPointer>
#include <QThread>

#include <memory>
#include <vector>

using namespace dj;

namespace {

class StoreSettings : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The home has to be in place before the first store() call, because the store finds its
        // document below it.
        home_ = std::make_unique<kt::TempHome>();
        settings_window::install();
        // The boxes the store shows, answered with Ok as a user would.
        boxes_ = std::make_unique<kt::ModalWatch>([this](QWidget* dialog) -> kt::ModalWatch::Answer {
            if (auto* box = qobject_cast<QMessageBox*>(dialog))
                shown << Box{box->text(), box->windowTitle(), box->parentWidget() == nullptr, box->icon(),
                             int(box->buttons().size())};
            return [](QWidget* d) {
                if (auto* box = qobject_cast<QMessageBox*>(d))
                    box->button(QMessageBox::Ok)->click();
            };
        });
    }
    void TearDown() override
    {
        // Asking exists() first avoids creating a store just to release it. The release comes
        // before the other two because it writes into the home folder and may still need the box
        // watcher.
        if (settings_manager::exists())
            settings_manager::instance()->release();
        boxes_.reset();
        home_.reset();
    }

    QString configPath() const { return home_->path() + "/Documents/KELVRA 18/config.xml"; }
    void writeConfig(const QByteArray& text)
    {
        // QFile does not create missing folders, so the path has to be made before the document is
        // opened.
        QDir().mkpath(home_->path() + "/Documents/KELVRA 18");
        QFile f(configPath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    // A document that is missing or cannot be opened reads as empty, just like one of zero bytes.
    QByteArray readConfig()
    {
        QFile f(configPath());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    settings_manager* store() { return settings_manager::instance(); }
    // Only releases the store; the loading happens at the caller's next store() call. A failed
    // assertion here leaves this helper, not the test that called it.
    void reload()
    {
        store()->release();
        ASSERT_FALSE(settings_manager::exists());
    }

    // Holds copies, since the box itself is closed by the time a test looks at it.
    struct Box {
        QString text, title;
        bool parentless;
        QMessageBox::Icon icon;
        int buttons;
    };
    // Collects over a whole test, so a test that loads several documents has to clear it between
    // them.
    QList<Box> shown;
    std::unique_ptr<kt::TempHome> home_;
    std::unique_ptr<kt::ModalWatch> boxes_;
};

// Counts through a pointer to the test's own integer, so the total outlives panels that the store
// destroys. That integer must in turn outlive the panels.
class CountingPanel : public settings_panel {
public:
    explicit CountingPanel(int* opened) : settings_panel(SETTINGS_GENERAL), opened_(opened) {}
    void open_settings() override { ++*opened_; }
    int* opened_;
};

} // namespace

TEST_F(StoreSettings, ChildElementWinsOverAttribute)
{
    // EQ-reset appears both as an attribute with the value 1 and as an empty child element;
    // pitch-reset is an attribute only.
    writeConfig("<config><general pitch-reset=\"1\" EQ-reset=\"1\"><EQ-reset></EQ-reset></general></config>");
    EXPECT_EQ(store()->get_property(SETTINGS_GENERAL, "pitch-reset"), "1");
    // The empty element hides the attribute's 1, so the lookup has to ask whether the child
    // exists, not whether it has text.
    EXPECT_EQ(store()->get_property(SETTINGS_GENERAL, "EQ-reset"), "");
    // An absent key and an absent category both give the empty string, which a caller cannot tell
    // from a stored empty value.
    EXPECT_EQ(store()->get_property(SETTINGS_GENERAL, "missing"), "");
    EXPECT_EQ(store()->get_property(SETTINGS_MIXER, "eq_type"), "");

    store()->set_property(SETTINGS_GENERAL, "pitch-reset", "0");
    EXPECT_EQ(store()->get_property(SETTINGS_GENERAL, "pitch-reset"), "0");
    const QString text = store()->documentText();
    // Writing adds a child element and leaves the old attribute at 1. The new value is seen only
    // because children are looked up first.
    EXPECT_TRUE(text.contains("pitch-reset=\"1\""));
    EXPECT_TRUE(text.contains("<pitch-reset>0</pitch-reset>"));
}

TEST_F(StoreSettings, RewrittenKeyIsOneElementAtTheEnd)
{
    store()->set_property(SETTINGS_AUDIO, "master-volume", "10");
    store()->set_property(SETTINGS_AUDIO, "pitch-range", "3");
    store()->set_property(SETTINGS_AUDIO, "master-volume", "20");
    const QString text = store()->documentText();
    // The second write of master-volume takes the old element out and puts the new one last,
    // behind pitch-range, instead of changing the text in place.
    EXPECT_EQ(text.count("<master-volume>"), 1);
    EXPECT_GT(text.indexOf("<master-volume>20"), text.indexOf("<pitch-range>"));
}

TEST_F(StoreSettings, CategoriesOutsideTheDocumentAreIgnored)
{
    // These numbers have no element in the document. Writes with them must be dropped quietly and
    // reads must come back empty, for plain and structured values alike.
    for (int category : {-1, 14, 19, 25}) {
        store()->set_property(SettingsCategory_enum(category), "k", "v");
        store()->set_advanced_property(SettingsCategory_enum(category), "n", {{"a", "b"}}, false, "", "");
        EXPECT_EQ(store()->get_property(SettingsCategory_enum(category), "k"), "");
        EXPECT_TRUE(store()->get_advanced_property(SettingsCategory_enum(category), "n", false, "", "").isEmpty());
    }
    EXPECT_FALSE(store()->documentText().contains("<k>"));
}

TEST_F(StoreSettings, StructuredValuesInBothForms)
{
    writeConfig("<config><browser><genres>"
                "<style color=\"red\">Rock</style><other color=\"x\">Skip</other>"
                "<style color=\"blue\">Rock</style><style color=\"green\">Jazz</style>"
                "</genres></browser></config>");
    // With true, each entry is a repeated element: its text is the key and the named attribute is
    // the value. Reading gives Rock red, skips the element called other, lets the later Rock
    // replace red with blue, then adds Jazz green.
    const auto genres = store()->get_advanced_property(SETTINGS_BROWSER, "genres", true, "style", "color");
    EXPECT_EQ(genres, (QMap<QString, QString>{{"Rock", "blue"}, {"Jazz", "green"}}));

    // Writing a map replaces the whole block, so the element that reading had passed over is gone
    // afterwards.
    store()->set_advanced_property(SETTINGS_BROWSER, "genres", genres, true, "style", "color");
    EXPECT_FALSE(store()->documentText().contains("Skip"));

    store()->set_advanced_property(SETTINGS_MIXER, "crossfader_deck_a", {{"p0", "0 100"}, {"p1", "100 0"}}, false, "", "");
    // This overload changes one entry and keeps the rest: p1 becomes 50 50 while p0 stays 0 100.
    store()->set_advanced_property(SETTINGS_MIXER, "crossfader_deck_a", "p1", "50 50");
    EXPECT_EQ(store()->get_advanced_property(SETTINGS_MIXER, "crossfader_deck_a", false, "", ""),
              (QMap<QString, QString>{{"p0", "0 100"}, {"p1", "50 50"}}));
    store()->delete_advanced_property(SETTINGS_MIXER, "crossfader_deck_a");
    EXPECT_TRUE(store()->get_advanced_property(SETTINGS_MIXER, "crossfader_deck_a", false, "", "").isEmpty());
}

TEST_F(StoreSettings, ReleaseWritesTheDocumentAndKeepsUnknownContent)
{
    writeConfig("<config><custom keep=\"yes\"/></config>");
    store()->set_property(SETTINGS_GENERAL, "lang-file-sufix", QString::fromUtf8("fr"));
    store()->set_property(SETTINGS_SKIN, "last-skin-xml", QString::fromUtf8("/skins/D\xc3\xa9j\xc3\xa0.xml"));
    // QDomElement is a handle to a shared node, so setting an attribute on it edits the store's
    // own document; no set call is needed for the value to be saved.
    QDomElement effects = store()->get_effects_settings();
    effects.setAttribute("delay-transition-duration-in-ms", "250");
    reload();

    const QByteArray written = readConfig();
    EXPECT_FALSE(written.startsWith("<?xml"));
    EXPECT_TRUE(written.contains("\n  <general>")) << "two-space indentation";
    // This store() call is the first since the release, so from here on the values come from the
    // written file.
    EXPECT_EQ(store()->get_property(SETTINGS_GENERAL, "lang-file-sufix"), "fr");
    EXPECT_EQ(store()->get_property(SETTINGS_SKIN, "last-skin-xml"), QString::fromUtf8("/skins/D\xc3\xa9j\xc3\xa0.xml"));
    // The value was set as an attribute, and get_property finds it because no child element of
    // that name stands in front.
    EXPECT_EQ(store()->get_property(SETTINGS_EFFECTS, "delay-transition-duration-in-ms"), "250");
    EXPECT_TRUE(store()->documentText().contains("<custom keep=\"yes\"/>"));
    EXPECT_FALSE(store()->hadLoadError());
}

TEST_F(StoreSettings, ADocumentThatCannotBeOpenedIsToldWithAnEmptyReasonAtLineZero)
{
    // A folder in the document's place cannot be opened as a file.
    ASSERT_TRUE(QDir().mkpath(configPath()));
    // The first store() call of the test, and so the one that meets the folder.
    ASSERT_TRUE(store()->hadLoadError());
    // Nothing was parsed, so there is no reason to quote and no position other than zero.
    EXPECT_EQ(store()->loadErrorMessage(), "The config xml contains errors. \nError: \nLine: 0\nColumn: 0");
    EXPECT_EQ(store()->get_property(SETTINGS_GENERAL, "pitch-reset"), "");
    store()->set_property(SETTINGS_GENERAL, "pitch-reset", "1");
    reload();
    // The value was set after the failed load and survives the release, so the folder must not
    // keep the new document from being written.
    EXPECT_EQ(store()->get_property(SETTINGS_GENERAL, "pitch-reset"), "1");
}

TEST_F(StoreSettings, UnreadableDocumentIsKeptAsideAndReported)
{
    // Three ways to fail: tags left open, no bytes at all, and well-formed XML whose root element
    // has the wrong name.
    for (const QByteArray& broken : {QByteArray("<config><general>"), QByteArray(), QByteArray("<settings/>")}) {
        writeConfig(broken);
        shown.clear();
        ASSERT_TRUE(store()->hadLoadError());
        const QString message = store()->loadErrorMessage();
        // Only the fixed wording is compared, which leaves the reason and the position to the
        // parser.
        EXPECT_TRUE(message.startsWith("The config xml contains errors. \nError: ")) << message.toStdString();
        EXPECT_TRUE(message.contains("\nLine: ") && message.contains("\nColumn: "));

        const QString kept = store()->keptBrokenPath();
        ASSERT_FALSE(kept.isEmpty());
        // Told once, at load, by a plain modal box with one Ok.
        ASSERT_EQ(shown.size(), 1);
        EXPECT_EQ(shown[0].text, message + "\nThe unreadable file was kept as: " + kept);
        EXPECT_TRUE(shown[0].title.isEmpty());
        EXPECT_TRUE(shown[0].parentless);
        EXPECT_EQ(shown[0].icon, QMessageBox::NoIcon);
        EXPECT_EQ(shown[0].buttons, 1);
        QFile keptFile(kept);
        ASSERT_TRUE(keptFile.open(QIODevice::ReadOnly));
        EXPECT_EQ(keptFile.readAll(), broken);

        // Defaults apply, and what the run stores is written in full at the end.
        EXPECT_EQ(store()->get_property(SETTINGS_GENERAL, "pitch-reset"), "");
        store()->set_property(SETTINGS_GENERAL, "pitch-reset", "1");
        // This release writes the new document, so the checks below load a readable file while the
        // list still holds the one box from before.
        reload();
        EXPECT_FALSE(store()->hadLoadError());
        EXPECT_EQ(store()->get_property(SETTINGS_GENERAL, "pitch-reset"), "1");
        EXPECT_EQ(shown.size(), 1) << "a readable document tells nothing";
        // Released once more so that no live store holds the old document when the next round puts
        // its broken text in place.
        reload();
        QFile::remove(kept);
    }
}

TEST_F(StoreSettings, FailedWriteLeavesThePreviousDocument)
{
    writeConfig("<config><general><pitch-reset>1</pitch-reset></general></config>");
    const QByteArray before = readConfig();
    store()->set_property(SETTINGS_GENERAL, "pitch-reset", "0");
    const QString folder = QFileInfo(configPath()).absolutePath();
    // Without the write right on the folder, no file can be created, renamed or replaced in it,
    // though config.xml itself is still writable.
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner);
    const bool saved = store()->save();
    // The rights come back before any check can end the test; otherwise the fixture could neither
    // save into the folder nor remove it.
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    if (saved)
        GTEST_SKIP() << "running with rights that ignore folder permissions";
    EXPECT_EQ(readConfig(), before);
}

TEST_F(StoreSettings, PageRegistryAndWindowOrder)
{
    int opened = 0;
    // A QPointer turns null when its object is destroyed, which is how the test sees what the
    // store does with a page it was given.
    QPointer<settings_panel> first = new CountingPanel(&opened);
    store()->register_settings_panel(SETTINGS_GENERAL, first);
    // Replacing a page destroys the old one, so the store has to notice that old and new are the
    // same object here.
    store()->register_settings_panel(SETTINGS_GENERAL, first);
    EXPECT_FALSE(first.isNull()) << "registering the same page again keeps it";
    auto* second = new CountingPanel(&opened);
    store()->register_settings_panel(SETTINGS_GENERAL, second);
    EXPECT_TRUE(first.isNull()) << "a replaced page is destroyed";
    EXPECT_EQ(store()->getSettingsPannel(SETTINGS_GENERAL), second);
    EXPECT_EQ(store()->getSettingsPannel(SettingsCategory_enum(20)), nullptr);

    store()->register_settings_panel(SETTINGS_SKIN, new CountingPanel(&opened));
    store()->register_settings_panel(SETTINGS_AUDIO, new CountingPanel(&opened));
    store()->show_settings_window(true);
    settings_window_host* window = store()->window();
    ASSERT_EQ(window->panelCount(), 3);
    // The pages were registered as general, skin, audio, yet the window lists audio first and
    // general last, so tabs do not follow the order of registration.
    EXPECT_EQ(window->panelTitle(0), "audio");
    EXPECT_EQ(window->panelTitle(1), "skin");
    EXPECT_EQ(window->panelTitle(2), "general");
    // Showing with true opens each of the three pages once.
    EXPECT_EQ(opened, 3);
    // Hiding and showing with false is the round trip through learn mode; the count staying at 3
    // proves that the pages keep their state.
    store()->hide_settings_window(false);
    store()->show_settings_window(false);
    EXPECT_EQ(opened, 3) << "returning from learn mode does not reopen the pages";
    store()->hide_settings_window(true);

    QPointer<settings_panel> kept = second;
    // The pages go while opened is still in scope, as their pointer to it requires.
    reload();
    EXPECT_TRUE(kept.isNull()) << "release destroys the pages";
}

TEST_F(StoreSettings, SecondMainWindowCannotTakeTheSettingsWindow)
{
    QWidget mainA;
    QWidget mainB;
    // The first argument says who is asking, the second which widget becomes the parent. While
    // mainA holds the window, a request from mainB changes nothing.
    store()->set_main_window(&mainA, &mainA);
    EXPECT_EQ(store()->window()->parentWidget(), &mainA);
    store()->set_main_window(&mainB, &mainB);
    EXPECT_EQ(store()->window()->parentWidget(), &mainA);
    // The holder gives the window up by passing null, and only then can mainB take it.
    store()->set_main_window(&mainA, nullptr);
    EXPECT_EQ(store()->window()->parentWidget(), nullptr);
    store()->set_main_window(&mainB, &mainB);
    EXPECT_EQ(store()->window()->parentWidget(), &mainB);
    // A widget deletes its children, so the settings window has to be detached before mainB is
    // destroyed at the end of the test.
    store()->set_main_window(&mainB, nullptr);
}

TEST_F(StoreSettings, ValuesWrittenFromSeveralThreadsAllArrive)
{
    // Fetched before the threads start, so they do not race to create the store.
    settings_manager* s = store();
    std::vector<std::unique_ptr<QThread>> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back(QThread::create([s, t] {
            for (int i = 0; i < 200; ++i) {
                // The thread number is part of the key, so the 800 keys are distinct and a missing
                // value means a lost write, not an overwritten one.
                const QString key = QStringLiteral("k%1-%2").arg(t).arg(i);
                s->set_property(SETTINGS_AUDIO, key, QString::number(i));
                // The result is unused; the read is there to mix lookups with writes from the
                // other threads.
                s->get_property(SETTINGS_AUDIO, key);
                s->set_advanced_property(SETTINGS_AUDIO, QStringLiteral("sample%1").arg(t), "file", key);
            }
        }));
        threads.back()->start();
    }
    // All writers must be done before the values are read, and a QThread must not be destroyed
    // while it runs.
    for (auto& thread : threads)
        thread->wait();
    // Samples six keys for each thread, 0, 37, 74, 111, 148 and 185, which makes 24 lookups.
    for (int t = 0; t < 4; ++t)
        for (int i = 0; i < 200; i += 37)
            EXPECT_EQ(s->get_property(SETTINGS_AUDIO, QStringLiteral("k%1-%2").arg(t).arg(i)), QString::number(i));
}

namespace {

// Has an XML declaration and one-space indentation, neither of which the store writes, so
// comparing bytes with this text reveals any rewrite. One value is an element, the other an
// attribute.
const QByteArray kGoodConfig =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<config>\n <general>\n  <pitch-reset>1</pitch-reset>\n </general>\n"
    " <skin last-skin-xml=\"/skins/a.xml\"/>\n</config>\n";

QByteArray readKept(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

TEST_F(StoreSettings, EveryHostileDocumentIsKeptAsideAndTheDefaultsApply)
{
    for (const kt::HostileXml& h : kt::hostileDocuments(kGoodConfig, "config", "general")) {
        // Adds the name of the current document to each failure message inside the loop.
        SCOPED_TRACE(h.name);
        writeConfig(h.text);
        ASSERT_TRUE(store()->hadLoadError());
        EXPECT_TRUE(store()->loadErrorMessage().startsWith("The config xml contains errors. \nError: "));
        const QString kept = store()->keptBrokenPath();
        ASSERT_FALSE(kept.isEmpty());
        // Comparing inside EXPECT_TRUE keeps a failure from printing both documents, as EXPECT_EQ
        // would.
        EXPECT_TRUE(readKept(kept) == h.text) << "kept aside byte for byte";
        EXPECT_EQ(store()->get_property(SETTINGS_GENERAL, "pitch-reset"), "");

        // The run writes a good document of its own; it reads back.
        store()->set_property(SETTINGS_GENERAL, "pitch-reset", "0");
        reload();
        EXPECT_FALSE(store()->hadLoadError());
        EXPECT_EQ(store()->get_property(SETTINGS_GENERAL, "pitch-reset"), "0");
        reload();
        QFile::remove(kept);
    }
}

TEST_F(StoreSettings, ATreeDeeperThanReadingAcceptsIsNeverWritten)
{
    writeConfig(kGoodConfig);
    ASSERT_FALSE(store()->hadLoadError());
    // An effects element built by code 10,000 levels deep.
    QDomDocument other;
    // The element belongs to another QDomDocument, so the store has to accept nodes it did not
    // create.
    QDomElement effects = other.createElement("effects");
    QDomElement at = effects;
    // Each new element becomes the parent of the next, which gives one chain 10,000 levels long
    // and not 10,000 siblings.
    for (int i = 0; i < 10000; ++i)
        at = at.appendChild(other.createElement("effect")).toElement();
    store()->set_effects_settings(effects);
    // Refusing has two visible effects: save() returns false and documentText() is empty. Writing
    // such a tree would leave a file that the next load rejects.
    EXPECT_FALSE(store()->save());
    EXPECT_TRUE(store()->documentText().isEmpty());
    EXPECT_EQ(readConfig(), kGoodConfig) << "the good file stays";

    // Within the limit it is written as usual.
    QDomElement shallow = other.createElement("effects");
    shallow.appendChild(other.createElement("effect"));
    // Replaces the deep tree as a whole, so one refused save does not block later ones.
    store()->set_effects_settings(shallow);
    EXPECT_TRUE(store()->save());
    EXPECT_TRUE(readConfig().contains("<effect/>"));
}
