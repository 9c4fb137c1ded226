#pragma once
// Small helpers shared by many components.

#include <QObject>
#include <QString>
#include <QValidator>

namespace dj {

// The nearest object, starting with object itself and going up through the parents,
// whose object name equals name exactly; nullptr when there is none or object is null.
QObject* findAncestor(QObject* object, const QString& name);

// A validator for file-name fields: removes every character other than the ASCII
// letters and digits, ".", "_" and "-", keeps the cursor inside the text and accepts.
class QFNameValidator : public QValidator {
public:
    explicit QFNameValidator(QObject* parent = nullptr) : QValidator(parent) {}
    State validate(QString& input, int& position) const override;
};

// A path of this system in the library's form: every "//" becomes "/" in one pass from
// the left. "/" is the only separator here; a backslash is a character of a name
// ("live\take 2.mp3") and stays, so a path from the file system keeps naming its file.
QString toUniversalSeparators(const QString& path);
// A path as a system with drive letters writes it ("C:\Music\x.mp3", "..\x.mp3"): its
// backslashes are separators and become "/", then as toUniversalSeparators. Only for text
// of such documents (a playlist's plain entry, an imported library's location, a row such
// a system stored), never for a path of this system.
QString foreignToUniversalSeparators(const QString& path);

// A new random identifier of 37 characters: lowercase hexadecimal digits in groups of
// 8, 4, 4, 4, 4 and 8 joined by "-", the third group starting with 4 and the fourth with
// 8. The digits come from the system's random source.
QString generateUID4String();

// 72 divided by the desktop's logical vertical resolution in dots per inch (1.0 when
// no screen is available); text widgets multiply their font sizes by it.
double getDpiYRatio();

// Platform predicates that callers branch on.
bool isMac();
bool isWinXp();

// True when dialogs must not wait for a user (tests and unattended runs set
// KELVRA_AUTO_ANSWER_DIALOGS=1): message boxes are then answered with their default.
bool dialogsAnswerThemselves();

} // namespace dj
