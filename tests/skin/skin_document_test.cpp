// The skin document: reading a skin file into the element tree, the remembered-skin
// settings, quick loads, refused documents and textures, the preview picture, node
// operations, and writing the document back.

#include "skin_support.h"

#include "app/settings_manager.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace dj;
using namespace dj::model;
using skintest::SkinEnv;

namespace {

// Every test works in its own SkinEnv, with the skin files one level below its root. That level
// lets a test place a picture beside the skin folder as well as inside it.
class SkinDocument : public ::testing::Test {
protected:
    SkinEnv env;
    QString dir() const { return env.root() + QStringLiteral("/skins"); }
    // Writes the text as UTF-8 and returns the full path for load_xml. The result of the write is
    // not checked here, so a failed write shows up as a failed load in the test.
    QString write(const QString& name, const QString& xml)
    {
        const QString path = dir() + QLatin1Char('/') + name;
        skintest::writeFile(path, xml.toUtf8());
        return path;
    }
    // Reads back what the document stored in the skin settings. An empty result compares equal to
    // QString(), which is how the tests express "nothing remembered".
    static QString setting(const char* key)
    {
        return settings_manager::instance()->get_property(SETTINGS_SKIN, QLatin1String(key));
    }
    // Lists the direct children only, in tree order; nested levels need a call of their own.
    static QStringList tags(const element_node& n)
    {
        QStringList out;
        for (const element_node* c : n.children)
            out << element_tag(c->type);
        return out;
    }
};

TEST_F(SkinDocument, NewDocumentDefaults)
{
    skin s;
    EXPECT_TRUE(s.root.children.isEmpty());
    EXPECT_TRUE(s.root.root_flag);
    // The root node's model is the document itself, unlike the other nodes, whose models are
    // separate objects or null.
    EXPECT_EQ(s.root.model, &s);
    EXPECT_EQ(s.width, 500);
    EXPECT_EQ(s.height, 300);
    EXPECT_TRUE(s.resizable);
    EXPECT_EQ(s.texture_image, nullptr);
    EXPECT_TRUE(s.preview_rect.isNull());
    EXPECT_FALSE(s.deck_default_color[0].isValid());
    EXPECT_TRUE(s.get_geometry().isNull());
    // A document cannot be duplicated through the model interface; callers have to expect null.
    EXPECT_EQ(s.copy(), nullptr);
    EXPECT_FALSE(s.load_image(QString()));
    EXPECT_TRUE(s.texture_path.isEmpty());
    EXPECT_FALSE(skin_folder_path().isEmpty());
}

TEST_F(SkinDocument, ReadsTheTestSkinIntoTheTree)
{
    const QString path = skintest::installTestSkin(dir());
    ASSERT_FALSE(path.isEmpty());
    skin s;
    // The spy is connected before the load, since the notice is sent during load_xml.
    QSignalSpy changed(&s, &skin::changed);
    ASSERT_TRUE(s.load_xml(path, false, nullptr, nullptr, nullptr, false));
    EXPECT_EQ(changed.count(), 1) << "one notice after the walk, none per element";
    EXPECT_EQ(s.title, QStringLiteral("Test skin"));
    EXPECT_EQ(s.version, 3);
    EXPECT_EQ(QSize(s.width, s.height), QSize(48, 32));
    EXPECT_EQ(s.deck_default_color[0], QColor(0x00, 0xaa, 0xff));
    EXPECT_EQ(s.preview_rect, QRect(0, 0, 48, 32));
    ASSERT_NE(s.texture_image, nullptr);
    EXPECT_EQ(s.texture_image->size(), QSize(64, 48));
    // Both sides are made canonical because the temporary folder can be reached through a symbolic
    // link, which would make equal files differ as text.
    EXPECT_EQ(QFileInfo(s.texture_path).canonicalFilePath(), QFileInfo(dir() + QStringLiteral("/test_skin.png")).canonicalFilePath());
    // The order matters beyond this check: the lines below pick nodes by position, such as 2 for
    // the play button, 5 for the group and 7 for the text zone, and cast their models without a
    // type check.
    EXPECT_EQ(tags(s.root),
              (QStringList{"grabzone", "logo", "button", "slider", "slider", "group", "button", "textzone",
                           "visual", "songpos", "rhythm", "scratch", "dropzone", "browser", "slider2d"}));
    const element_node* grp = s.root.children[5];
    ASSERT_EQ(grp->children.size(), 2);
    const element_node* fx1 = grp->children[0];
    EXPECT_EQ(fx1->parent, grp);
    ASSERT_EQ(fx1->children.size(), 1);
    EXPECT_EQ(static_cast<const button*>(fx1->children[0]->model)->action, UI_toggle_effect);
    EXPECT_FALSE(static_cast<const panel*>(fx1->model)->visible);
    const auto* play = static_cast<const button*>(s.root.children[2]->model);
    EXPECT_EQ(play->action, UI_play_pause);
    EXPECT_EQ(play->text.text, QStringLiteral("PLAY"));
    EXPECT_EQ(play->rightclick.value.kind, VALUE_reset);
    EXPECT_EQ(static_cast<const slider*>(s.root.children[4]->model)->nb_normal, 4);
    EXPECT_EQ(static_cast<const textzone*>(s.root.children[7]->model)->texts[1].text, QStringLiteral("%artist"));
    // Membership records: the group and both panels carry an id.
    ASSERT_EQ(s.panel_membership_list.size(), 4);
    EXPECT_EQ(s.panel_membership_list[0]->id, QStringLiteral("mixer"));
    // A record points at the node in the tree itself, not at a copy, which is why deleting a node
    // has to clear its record.
    EXPECT_EQ(s.panel_membership_list[0]->node, grp);
    EXPECT_EQ(s.panel_membership_list[1]->node, fx1);
    EXPECT_EQ(s.getPreviewImage().size(), QSize(48, 32));
    EXPECT_TRUE(s.isLoaded());
}

TEST_F(SkinDocument, WalkRules)
{
    // The root's tag name is not checked. Of its children, both lower-case panel spellings are
    // kept, "Panel" is dropped because tags are case-sensitive, "unknown" is dropped along with
    // the button inside it, and the comment is ignored. That leaves panel, panel, button, skin,
    // button.
    const QString path = write(QStringLiteral("walk.xml"), QStringLiteral(R"(<anything>
        <pannel id="a"/><panel id="b"/><Panel id="c"/>
        <button action="play"><button action="pause"/></button>
        <unknown><button action="stop"/></unknown>
        <!-- comment --><skin><logo/></skin>
        <button/></anything>)"));
    skin s;
    ASSERT_TRUE(s.load_xml(path, false, nullptr, nullptr, nullptr, false));
    EXPECT_EQ(tags(s.root), (QStringList{"panel", "panel", "button", "skin", "button"}));
    EXPECT_EQ(s.root.children[2]->children.size(), 1);
    const element_node* inner = s.root.children[3];
    // A nested skin element becomes a plain container: it has children but no model, so code that
    // walks the tree must check for null.
    EXPECT_EQ(inner->model, nullptr);
    EXPECT_EQ(tags(*inner), QStringList{"logo"});
    // A missing size reads as -1 by -1, which keeps it distinct from a size of zero.
    EXPECT_EQ(static_cast<const button*>(s.root.children[4]->model)->size, QSize(-1, -1));
    // Missing dimensions read as 0 and replace the 500 by 300 of a new document.
    EXPECT_EQ(QSize(s.width, s.height), QSize(0, 0));
}

TEST_F(SkinDocument, RemembersANewSkinOnceAndClearsThePanelState)
{
    const QString path = skintest::installTestSkin(dir());
    // Stands for panel state left by some other skin. No skin path is remembered yet, so the load
    // below counts as a change of skin and must drop it.
    settings_manager::instance()->set_property(SETTINGS_SKIN, QStringLiteral("visible-panels"), QStringLiteral("fx1;"));
    skin s;
    ASSERT_TRUE(s.load_xml(path, false, nullptr, nullptr, nullptr, false));
    EXPECT_EQ(setting("last-skin-xml"), path);
    EXPECT_EQ(setting("visible-panels"), QString());
    // The path now matches the remembered one, so the second load must leave this value alone.
    settings_manager::instance()->set_property(SETTINGS_SKIN, QStringLiteral("visible-panels"), QStringLiteral("fx2;"));
    ASSERT_TRUE(s.load_xml(path, false, nullptr, nullptr, nullptr, false));
    EXPECT_EQ(setting("visible-panels"), QStringLiteral("fx2;")) << "the same skin again keeps the panel state";
}

TEST_F(SkinDocument, QuickLoadChecksOnlyTheTexture)
{
    const QString path = skintest::installTestSkin(dir());
    const QString missing = write(QStringLiteral("missing.xml"), QStringLiteral(R"(<skin texture="nothere.png"><button/></skin>)"));
    skin s;
    // A quick load fills in neither the tree nor the last-skin setting, so looking at a skin this
    // way does not make it the current one.
    EXPECT_TRUE(s.quick_load_xml(path));
    EXPECT_EQ(s.texture_image, nullptr) << "quick loads only remember the texture path";
    EXPECT_TRUE(s.root.children.isEmpty());
    EXPECT_EQ(setting("last-skin-xml"), QString());
    // The picture is available although texture_image is null: it is read from the remembered
    // texture path when asked for.
    EXPECT_EQ(s.getPreviewImage().size(), QSize(48, 32));
    EXPECT_TRUE(s.lazy_texture);
    // This is stricter than load_xml, which accepts a skin whose texture is missing and just
    // leaves the image unset.
    EXPECT_FALSE(s.quick_load_xml(missing));
}

TEST_F(SkinDocument, MalformedFilesLeaveTheDocument)
{
    const QString good = skintest::installTestSkin(dir());
    const QString bad = write(QStringLiteral("bad.xml"), QStringLiteral("<skin>\n <button>\n</skin>\n"));
    skin s;
    ASSERT_TRUE(s.load_xml(good, false, nullptr, nullptr, nullptr, false));
    QString msg;
    int line = 0, column = 0;
    EXPECT_FALSE(s.load_xml(bad, false, &msg, &line, &column, false));
    EXPECT_FALSE(msg.isEmpty());
    EXPECT_EQ(line, 3);
    EXPECT_GT(column, 0);
    // The file is parsed before the current document is replaced, so after an error the title and
    // all 15 top-level nodes of the good skin are still there.
    EXPECT_EQ(s.title, QStringLiteral("Test skin"));
    EXPECT_EQ(s.root.children.size(), 15);
    EXPECT_FALSE(s.load_xml(dir() + QStringLiteral("/none.xml"), false, nullptr, nullptr, nullptr, false));
}

TEST_F(SkinDocument, RefusesEntityDeclarations)
{
    // Entity b stands for five times a, so the title would expand to 50 characters. The whole file
    // is refused rather than loaded with the entity left out.
    const QString path = write(QStringLiteral("entities.xml"), QStringLiteral(
        "<?xml version=\"1.0\"?>\n<!DOCTYPE skin [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;\">]>\n"
        "<skin title=\"&b;\"/>"));
    skin s;
    QString msg;
    EXPECT_FALSE(s.load_xml(path, false, &msg, nullptr, nullptr, false));
    EXPECT_TRUE(s.title.isEmpty());
    // A document type without declarations has to stay readable, because save_xml writes this same
    // line at the head of its files.
    const QString plain = write(QStringLiteral("doctype.xml"), QStringLiteral("<!DOCTYPE SkinML>\n<skin title=\"x\"/>"));
    EXPECT_TRUE(s.load_xml(plain, false, nullptr, nullptr, nullptr, false)) << "a plain document type is accepted";
}

// The texture is named relative to the skin file's folder: a name with "../" finds a
// picture beside that folder, an absolute name lies below the folder too.
TEST_F(SkinDocument, TextureIsNamedFromTheSkinFilesFolder)
{
    ASSERT_TRUE(skintest::writeTexture(env.root() + QStringLiteral("/outside.png"), QSize(8, 8)));
    ASSERT_TRUE(skintest::writeTexture(dir() + QStringLiteral("/img/inside.png"), QSize(8, 8)));
    const QString absolute = env.root() + QStringLiteral("/outside.png");
    // The absolute case names a picture that does exist. It is still not found, because the name
    // is appended to the skin folder and the resulting path leads nowhere.
    const struct {
        QString texture;
        bool found;
    } cases[] = {
        {QStringLiteral("../outside.png"), true},
        {QStringLiteral("img/inside.png"), true},
        {QStringLiteral("img/../img/inside.png"), true},
        {absolute, false},
        {QStringLiteral("img/missing.png"), false},
        {QString(), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.texture.toStdString());
        const QString path = write(QStringLiteral("t.xml"), QStringLiteral(R"(<skin texture="%1"/>)").arg(c.texture));
        // A new document for each case, since a failed texture load keeps the earlier image and
        // would hide a miss after a hit.
        skin s;
        // The load succeeds even when the texture is not found; only the path and the image tell
        // the difference.
        ASSERT_TRUE(s.load_xml(path, false, nullptr, nullptr, nullptr, false));
        EXPECT_EQ(!s.texture_path.isEmpty(), c.found);
        EXPECT_EQ(s.texture_image != nullptr, c.found);
        if (c.found) {
            EXPECT_EQ(s.texture_image->size(), QSize(8, 8));
        }
    }
}

TEST_F(SkinDocument, TextureImageRules)
{
    skin s;
    const QString big = dir() + QStringLiteral("/big.png");
    // One pixel over the limit in width and only one pixel high, so it is the length of a side
    // that is refused and not the number of pixels.
    ASSERT_TRUE(skintest::writeTexture(big, QSize(skin::kMaxTextureSide + 1, 1)));
    const QString junk = dir() + QStringLiteral("/junk.png");
    ASSERT_TRUE(skintest::writeFile(junk, "not an image"));
    const QString good = dir() + QStringLiteral("/good.png");
    ASSERT_TRUE(skintest::writeTexture(good, QSize(16, 16)));
    QSignalSpy images(&s, &skin::image_changed);

    EXPECT_TRUE(s.load_image(good));
    EXPECT_EQ(images.count(), 1);
    EXPECT_FALSE(s.load_image(big)) << "an image beyond the size limit is not decoded";
    // After a refused image the pointer is set but the image behind it is null, so a check of the
    // pointer alone does not prove there is a picture.
    ASSERT_NE(s.texture_image, nullptr);
    EXPECT_TRUE(s.texture_image->isNull());
    EXPECT_FALSE(s.load_image(junk));
    // The path is kept because the file exists, even though it cannot be decoded. A file that is
    // absent clears the path instead, as checked below.
    EXPECT_EQ(s.texture_path, junk);
    // Puts a valid image back first, so that the next load has an earlier image to keep.
    EXPECT_TRUE(s.load_image(good));
    EXPECT_FALSE(s.load_image(dir() + QStringLiteral("/absent.png")));
    EXPECT_TRUE(s.texture_path.isEmpty());
    EXPECT_FALSE(s.texture_image->isNull()) << "a missing file keeps the earlier image";

    s.lazy_texture = true;
    EXPECT_TRUE(s.load_image(good));
    EXPECT_TRUE(s.getPreviewImage().isNull()) << "no preview area";
    // The area starts at (8, 8) in a 16 by 16 texture, so only the top left 8 by 8 pixels of the
    // preview are covered. Preview pixel (15, 15) would be texture pixel (23, 23), which does not
    // exist. The preview keeps the requested size and is not cropped.
    s.preview_rect = QRect(8, 8, 16, 16);
    const QImage preview = s.getPreviewImage();
    EXPECT_EQ(preview.size(), QSize(16, 16));
    EXPECT_EQ(qAlpha(preview.pixel(15, 15)), 0) << "outside the texture comes out empty";
    // Asking for the preview does not switch the document out of lazy mode.
    EXPECT_TRUE(s.lazy_texture);
}

TEST_F(SkinDocument, NodeOperations)
{
    skin s;
    QSignalSpy changed(&s, &skin::changed);
    element_node* p1 = s.add_control(ELEMENT_panel, &s.root);
    element_node* p2 = s.add_control(ELEMENT_panel, &s.root);
    EXPECT_EQ(changed.count(), 2);
    // New nodes go in at the front of the parent's children, so the last one added comes first.
    EXPECT_EQ(s.root.children.value(0), p2);
    EXPECT_EQ(s.add_control(ELEMENT_skin, &s.root)->model, nullptr);
    // A number that is no element kind gives null instead of a node without a model.
    EXPECT_EQ(skin::add_control(UIElementsEnum(14)), nullptr);
    EXPECT_EQ(skin::add_control(UIElementsEnum(99)), nullptr);

    element_node* grp = s.add_control(ELEMENT_group, &s.root);
    QList<element_node*> buttons;
    // Prepending mirrors the insertion at the front, so this list has the same order as p1's
    // children and can be compared with them directly.
    for (int i = 0; i < 3; ++i)
        buttons.prepend(s.add_control(ELEMENT_button, p1));
    // A move relinks the existing node instead of building a new one: the returned reference is p1
    // itself, and pointers to it and to its children stay valid.
    element_node& moved = s.move_node(*p1, *grp, true);
    EXPECT_EQ(&moved, p1);
    EXPECT_EQ(grp->children.last(), p1);
    EXPECT_FALSE(s.root.children.contains(p1));
    EXPECT_EQ(p1->children, buttons);
    for (element_node* b : buttons)
        EXPECT_EQ(b->parent, p1);
    // A node never moves into its own subtree.
    s.move_node(*grp, *buttons[0], true);
    // The button lies in p1, which now lies in grp, so the move would have closed a loop and cut
    // the branch off from the root. The call leaves the tree as it was.
    EXPECT_EQ(grp->parent, &s.root);

    static_cast<panel*>(p1->model)->id = QStringLiteral("orig");
    s.copy_node(*p1, s.root);
    // The copy, like a new node, goes to the front of its new parent.
    element_node* copy = s.root.children.first();
    EXPECT_NE(copy, p1);
    EXPECT_EQ(copy->children.size(), 3);
    // The copied children must point at the copy; pointing at p1 they would belong to two
    // branches.
    EXPECT_EQ(copy->children[0]->parent, copy);
    // Changing the copy's id shows whether the models were duplicated or are shared by both nodes.
    static_cast<panel*>(copy->model)->id = QStringLiteral("changed");
    EXPECT_EQ(static_cast<panel*>(p1->model)->id, QStringLiteral("orig"));

    const int before = s.root.children.size();
    s.delete_node(*p2);
    EXPECT_EQ(s.root.children.size(), before - 1);
    s.delete_node(s.root);  // the root has no parent: nothing happens
    EXPECT_EQ(s.root.children.size(), before - 1);

    // The panel records of what a delete removed point at nothing any more.
    const QString path = write(QStringLiteral("members.xml"),
                               QStringLiteral(R"(<skin><panel id="p"><button id="b" pannel="p"/></panel>)"
                                              R"(<button id="c"/></skin>)"));
    skin m;
    ASSERT_TRUE(m.load_xml(path, false, nullptr, nullptr, nullptr, false));
    // One record for each element with an id, in document order: panel p, button b inside it,
    // button c beside it.
    ASSERT_EQ(m.panel_membership_list.size(), 3);
    m.delete_node(*m.panel_membership_list[0]->node);
    // The records stay in the list with a null node, so the indices do not shift and every reader
    // has to check the node before using it.
    EXPECT_EQ(m.panel_membership_list[0]->node, nullptr);
    EXPECT_EQ(m.panel_membership_list[1]->node, nullptr) << "the button inside the panel";
    EXPECT_NE(m.panel_membership_list[2]->node, nullptr);
}

TEST_F(SkinDocument, DeletingTheDocumentReleasesEveryModel)
{
    // Static because the member functions of a local class cannot use the automatic variables of
    // the function around it.
    static int destroyed = 0;
    struct counted : button {
        ~counted() override { ++destroyed; }
    };
    // The static keeps its value between runs in one process, so a repeated test needs the reset.
    destroyed = 0;
    {
        skin s;
        element_node* p = s.add_control(ELEMENT_panel, &s.root);
        for (int i = 0; i < 3; ++i) {
            auto* n = s.add_control(ELEMENT_grabzone, p);
            // The node's own model is released before the pointer is overwritten; otherwise
            // nothing would refer to it any more.
            n->model->release();
            n->model = new counted();
        }
    }
    // Checked after the scope has closed. The counted models hang two levels below the root, so
    // the count reaches 3 only if the destruction goes down the whole tree.
    EXPECT_EQ(destroyed, 3);
}

TEST_F(SkinDocument, EditorProperties)
{
    skin s;
    const auto list = s.get_all_atributes();
    ASSERT_EQ(list.size(), 10);
    EXPECT_EQ(list[7].name, QStringLiteral("preview-rect"));
    s.set_atribute(QStringLiteral("deck1-default-color"), QStringLiteral("red"));
    EXPECT_EQ(s.deck_default_color[0], QColor(Qt::red));
    // A value of the wrong type is ignored and the colour stays red, whereas the text below, which
    // names no colour, is taken over and leaves an invalid colour.
    s.set_atribute(QStringLiteral("deck1-default-color"), 3);
    EXPECT_EQ(s.deck_default_color[0], QColor(Qt::red));
    s.set_atribute(QStringLiteral("deck1-default-color"), QStringLiteral("nocolour"));
    EXPECT_FALSE(s.deck_default_color[0].isValid());
    s.texture_image = new QImage(2, 2, QImage::Format_ARGB32);
    // Setting the property changes only the name. The 2 by 2 image stays, so a caller who wants
    // the new picture has to load it separately.
    s.set_atribute(QStringLiteral("texture"), QStringLiteral("other.png"));
    EXPECT_EQ(s.texture, QStringLiteral("other.png"));
    EXPECT_EQ(s.texture_image->size(), QSize(2, 2));
}

TEST_F(SkinDocument, WritingAndReadingBackGivesTheSameDocument)
{
    const QString path = skintest::installTestSkin(dir());
    skin s;
    ASSERT_TRUE(s.load_xml(path, false, nullptr, nullptr, nullptr, false));
    // The check mark, the Cyrillic and the Chinese characters have no Latin-1 form, so a narrowing
    // step in writing or reading would damage the title.
    s.title = QStringLiteral("Tëst ✓ скин 皮肤");
    // Set against the default of true, because a flag that was never written would otherwise read
    // back as expected.
    s.resizable = false;
    // Written into the folder of the original, where the relative texture name still leads to the
    // picture that the check on back.texture_image needs.
    const QString out = dir() + QStringLiteral("/written.xml");
    ASSERT_TRUE(s.save_xml(out));
    QFile f(out);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray text = f.readAll();
    EXPECT_TRUE(text.contains("<!DOCTYPE SkinML>"));
    EXPECT_TRUE(text.contains("<skin "));

    skin back;
    ASSERT_TRUE(back.load_xml(out, false, nullptr, nullptr, nullptr, false));
    EXPECT_EQ(back.title, s.title) << "text outside Latin-1 survives";
    EXPECT_FALSE(back.resizable);
    ASSERT_NE(back.texture_image, nullptr);
    // Both ways of producing XML are compared: the document's own save here, and the generation
    // from the root node below.
    EXPECT_EQ(skintest::canonical(back.save(back.document)), skintest::canonical(s.save(s.document)));
    QDomDocument a, b;
    EXPECT_EQ(skintest::canonical(s.generate_xml_for_element(a, s.root)),
              skintest::canonical(back.generate_xml_for_element(b, back.root)));

    // Saving does not create missing folders; it reports failure.
    EXPECT_FALSE(s.save_xml(dir() + QStringLiteral("/no/such/folder/x.xml")));
}

} // namespace
