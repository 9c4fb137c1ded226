#pragma once
// Asks for a new genre: a name (neither empty nor a number) and a colour (red unless one
// is chosen; a cancelled choice keeps the colour chosen before).

#include <QColor>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QString>

namespace dj {

class AddGenreDialog : public QDialog {
    Q_OBJECT
public:
    explicit AddGenreDialog(QWidget* parent = nullptr);

    // Whether a typed name is refused (empty, or a whole number other than written zeros).
    static bool refusedName(const QString& name);

    QColor colour{Qt::red};
    QString name;
    QLineEdit nameField;
    QPushButton colourButton;
    QPushButton okButton;

public slots:
    void accept() override;
    void SelectColor();
};

} // namespace dj
