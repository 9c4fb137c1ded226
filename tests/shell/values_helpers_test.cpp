// Object ancestry, the file-name validator, separators, identifiers and the alert record.
#include "app/bus/UIDJError.h"
#include "app/helpers.h"

#include <gtest/gtest.h>

#include <QSet>

#include <cmath>

namespace {

// The search begins with the object itself and then follows the parents, so a leaf finds itself by
// its own name. Names must match in case, children are not searched, and a null start gives null.
TEST(FindAncestor, WalksUpByExactName)
{
    QObject root;
    root.setObjectName("Root");
    // The objects made with new belong to their parent, so they are deleted when root goes out of
    // scope.
    auto* middle = new QObject(&root);
    middle->setObjectName("Middle");
    auto* leaf = new QObject(middle);
    leaf->setObjectName("Leaf");

    EXPECT_EQ(dj::findAncestor(leaf, "Leaf"), leaf);
    EXPECT_EQ(dj::findAncestor(leaf, "Middle"), middle);
    EXPECT_EQ(dj::findAncestor(leaf, "Root"), &root);
    EXPECT_EQ(dj::findAncestor(leaf, "root"), nullptr);
    EXPECT_EQ(dj::findAncestor(middle, "Leaf"), nullptr);
    EXPECT_EQ(dj::findAncestor(nullptr, "Root"), nullptr);
}

// The validator repairs the text instead of refusing it: it edits the string and cursor it is
// given and answers Acceptable in these cases. ASCII letters, digits, dots, underscores and minus
// signs stay, while blanks, slashes, brackets and accented letters go.
TEST(FileNameValidator, KeepsOnlySafeCharacters)
{
    dj::QFNameValidator validator;
    struct Case { QString input; int cursor; QString cleaned; int expectedCursor; };
    // The cursor is only limited to the new length, not moved back for removed characters: 16
    // becomes 12 in the first case, but 3 stays 3 in the second, although a blank before it is
    // gone.
    const Case cases[] = {
        {"my track (1).mp3", 16, "mytrack1.mp3", 12},
        {"my track (1).mp3", 3, "mytrack1.mp3", 3},
        {"../../etc/passwd", 5, "....etcpasswd", 5},
        {QString::fromUtf8("Caf\xc3\xa9 d\xc3\xa9j\xc3\xa0_vu-2"), 20, "Cafdj_vu-2", 10},
        {"a\\b/c:d*e?", 10, "abcde", 5},
        {"", 0, "", 0},
    };
    for (const Case& c : cases) {
        QString text = c.input;
        int cursor = c.cursor;
        EXPECT_EQ(validator.validate(text, cursor), QValidator::Acceptable);
        EXPECT_EQ(text, c.cleaned) << c.input.toStdString();
        EXPECT_EQ(cursor, c.expectedCursor) << c.input.toStdString();
    }
}

TEST(Separators, ThisSystemsPathsKeepTheirBackslashesForeignOnesTurnThemIntoSlashes)
{
    EXPECT_EQ(dj::toUniversalSeparators("/a//b"), "/a/b");
    // One pass turns each pair of slashes into a single one and does not look at the result again,
    // so four slashes leave two, and three leave two as well.
    EXPECT_EQ(dj::toUniversalSeparators("a////b"), "a//b");
    EXPECT_EQ(dj::toUniversalSeparators("a///b"), "a//b");
    // A backslash is a character of a name here.
    EXPECT_EQ(dj::toUniversalSeparators("/m/live\\take 2.mp3"), "/m/live\\take 2.mp3");
    EXPECT_EQ(dj::foreignToUniversalSeparators("C:\\Music\\set.mp3"), "C:/Music/set.mp3");
    // The backslashes become slashes before the pairs are merged; in the other order this would
    // come out as "a//b".
    EXPECT_EQ(dj::foreignToUniversalSeparators("a\\\\b"), "a/b");
    EXPECT_EQ(dj::foreignToUniversalSeparators("..\\x//y"), "../x/y");
}

// The identifier has 32 hexadecimal digits in groups of 8, 4, 4, 4, 4 and 8. The five dashes make
// it 37 characters long, one more than the usual UUID text, so code that expects 36 characters
// can't take it.
TEST(Uid, LayoutAndUniqueness)
{
    QSet<QString> seen;
    for (int i = 0; i < 200; ++i) {
        const QString id = dj::generateUID4String();
        // A wrong length ends the test here, because the fixed positions 14 and 19 are read below.
        ASSERT_EQ(id.size(), 37);
        for (int pos = 0; pos < id.size(); ++pos) {
            const QChar c = id.at(pos);
            if (pos == 8 || pos == 13 || pos == 18 || pos == 23 || pos == 28)
                EXPECT_EQ(c, QLatin1Char('-')) << id.toStdString();
            else
                EXPECT_TRUE((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')) << id.toStdString();
        }
        EXPECT_EQ(id.at(14), QLatin1Char('4'));
        EXPECT_EQ(id.at(19), QLatin1Char('8'));
        // A set ignores duplicates, so a repeated identifier would leave fewer than 200 entries.
        seen.insert(id);
    }
    EXPECT_EQ(seen.size(), 200);
}

TEST(Alert, StartsEmptyAndKeepsItsChannel)
{
    // The alert record outlives the calls that use it, so this read must happen before anything in
    // the process calls setAlert.
    const dj::UIDJError initial = dj::getAlert();
    EXPECT_EQ(initial.code, dj::DJERROR_general);
    EXPECT_TRUE(initial.text.isEmpty());
    EXPECT_EQ(initial.priority, 0);

    dj::setAlert(dj::DJERROR_deck_playing, 95, "Deck busy");
    const dj::UIDJError alert = dj::getAlert();
    EXPECT_EQ(alert.code, dj::DJERROR_deck_playing);
    EXPECT_EQ(alert.priority, 95);
    EXPECT_EQ(alert.text, "Deck busy");
    // The call above passes no channel, and the record stays at 0.
    EXPECT_EQ(alert.channel, 0);

    const dj::UIDJError carried = QVariant::fromValue(alert).value<dj::UIDJError>();
    EXPECT_EQ(carried.text, "Deck busy");
}

TEST(Screen, DpiRatioIsPositive)
{
    const double ratio = dj::getDpiYRatio();
    EXPECT_GT(ratio, 0.0);
    // Infinity would pass the check for a positive number, so it is ruled out separately. The
    // exact ratio depends on the screen and is not compared.
    EXPECT_TRUE(std::isfinite(ratio));
}

} // namespace
