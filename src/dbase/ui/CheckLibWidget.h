#pragma once
// The library check panel: runs the library's maintenance jobs (count the tracks with the
// missing and the not analysed ones, analyse, remove missing, relocate missing from a
// folder, re-analyse the library, import another library database) on its job thread,
// shows their progress and results and offers the follow-up jobs. "Back" stops the job
// and asks the browser to close the panel without waiting for the job to end.

#include "dbase/library_types.h"

#include <QString>
#include <QTimer>
#include <QWidget>

#include <functional>

class QGridLayout;
class QHBoxLayout;
class QLabel;
class QProgressBar;
class QPushButton;
class QSpacerItem;
class QVBoxLayout;

namespace dj {
namespace dbase {
class AnalizeDatabaseThread;
}
} // namespace dj

class Ui_CheckLibWidget {
public:
    QHBoxLayout* horizontalLayout_4 = nullptr;
    QHBoxLayout* horizontalLayout_2 = nullptr;
    QVBoxLayout* verticalLayout = nullptr;
    QHBoxLayout* horizontalLayout_3 = nullptr;
    QPushButton* backButton = nullptr;
    QLabel* busylabel = nullptr;
    QGridLayout* gridResults = nullptr;
    QLabel* label_1 = nullptr;
    QLabel* label_11 = nullptr;
    QLabel* label_2 = nullptr;
    QLabel* label_22 = nullptr;
    QLabel* label_3 = nullptr;
    QLabel* label_33 = nullptr;
    QLabel* status = nullptr;
    QProgressBar* progressBar = nullptr;
    QHBoxLayout* horizontalLayout = nullptr;
    QPushButton* checkAnalize = nullptr;
    QPushButton* checkRemove = nullptr;
    QPushButton* checkRelocate = nullptr;

    void setupUi(QWidget* CheckLibWidget);
    void retranslateUi(QWidget* CheckLibWidget);
};

namespace dj {
namespace view {

class CheckLibWidget : public QWidget {
    Q_OBJECT
public:
    explicit CheckLibWidget(QWidget* parent);
    ~CheckLibWidget() override;

    void StartJob(dj::dbase::AnalizeDBJobs job);
    void SetWorkingLabels(dj::dbase::AnalizeDBJobs job);
    void StopJobAndReset();

    Ui_CheckLibWidget* form() const { return ui; }
    dj::dbase::AnalizeDatabaseThread* worker() const { return m_worker; }

    // The folder and database file choosers (tests answer them without a dialog).
    static void setChoosers(std::function<QString(QWidget*)> folder, std::function<QString(QWidget*)> database);

public slots:
    void show();
    void StartCountFilesToProcess();
    void checkAnalizeClicked();
    void checkRemoveClicked();
    void checkRelocateClicked();
    void ReanalyzeLib();
    void importLibrary();
    void CloseCheckLibPanel();
    void updatePB(QString text, int percent);
    void updatestatus(QString text);
    void analizeFinished();

signals:
    void back();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void startWorker(dj::dbase::AnalizeDBJobs job);
    void showResults();

    Ui_CheckLibWidget* ui = nullptr;
    dj::dbase::AnalizeDatabaseThread* m_worker = nullptr;
    QTimer m_windDown; // waits for the library to wind a stopped job down
};

} // namespace view
} // namespace dj
