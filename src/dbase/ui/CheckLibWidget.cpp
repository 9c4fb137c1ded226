/*
 * Builds the library check panel and runs its jobs (count, analyse, remove, relocate, import) on
 * one worker thread. Starting a job puts the labels in a working state, stops a job that still
 * runs and starts the worker; meanwhile signals of the library object feed the bar and the texts.
 * When the worker finishes, the panel waits until the library reports no job, then shows the
 * results that fit the worker's last job. The file lists held by the worker outlive a single job
 * and decide which buttons are offered next.
 */
#include "dbase/ui/CheckLibWidget.h"

#include "dbase/AnalizeDatabaseThread.h"
#include "dbase/VPlaylistDatabase.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QSpacerItem>
#include <QStyleOption>
#include <QVBoxLayout>

// Builds one column between two fixed side spacers: the Back row, the busy label, the grid of
// counts, the status text, the bar and the job buttons. Texts are set at the end, by
// retranslateUi, because it touches widgets from every part of the column.
void Ui_CheckLibWidget::setupUi(QWidget* widget)
{
    if (widget->objectName().isEmpty())
        widget->setObjectName(QStringLiteral("CheckLibWidget"));
    widget->resize(456, 206);
    widget->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    widget->setAutoFillBackground(true);
    horizontalLayout_4 = new QHBoxLayout(widget);
    horizontalLayout_4->setSpacing(0);
    horizontalLayout_4->setContentsMargins(0, 0, 0, 0);
    horizontalLayout_2 = new QHBoxLayout();
    horizontalLayout_2->setSpacing(6);
    horizontalLayout_2->setSizeConstraint(QLayout::SetMaximumSize);
    horizontalLayout_2->addItem(new QSpacerItem(40, 20, QSizePolicy::Fixed, QSizePolicy::Minimum));
    verticalLayout = new QVBoxLayout();
    verticalLayout->setSpacing(0);

    horizontalLayout_3 = new QHBoxLayout();
    horizontalLayout_3->setSpacing(6);
    backButton = new QPushButton(widget);
    backButton->setObjectName(QStringLiteral("backButton"));
    horizontalLayout_3->addWidget(backButton);
    horizontalLayout_3->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    verticalLayout->addLayout(horizontalLayout_3);
    verticalLayout->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
    // Index 1 is the spacer just added below the Back row. It and the last spacer of the column
    // both get stretch 1, so they share the spare height and the content sits between them.
    verticalLayout->setStretch(1, 1);

    busylabel = new QLabel(widget);
    busylabel->setObjectName(QStringLiteral("busylabel"));
    verticalLayout->addWidget(busylabel);

    gridResults = new QGridLayout();
    gridResults->setHorizontalSpacing(6);
    gridResults->setVerticalSpacing(3);
    gridResults->setContentsMargins(10, 3, 10, 3);
    auto label = [widget](const char* name) {
        auto* l = new QLabel(widget);
        l->setObjectName(QString::fromLatin1(name));
        return l;
    };
    label_1 = label("label_1");
    label_11 = label("label_11");
    label_2 = label("label_2");
    label_22 = label("label_22");
    label_3 = label("label_3");
    label_33 = label("label_33");
    gridResults->addWidget(label_1, 0, 0);
    gridResults->addWidget(label_11, 0, 1);
    gridResults->addWidget(label_2, 1, 0);
    gridResults->addWidget(label_22, 1, 1);
    gridResults->addWidget(label_3, 2, 0);
    gridResults->addWidget(label_33, 2, 1);
    // The caption column takes the spare width, which pushes the numbers to the right edge.
    gridResults->setColumnStretch(0, 1);
    verticalLayout->addLayout(gridResults);
    verticalLayout->addItem(new QSpacerItem(20, 2, QSizePolicy::Minimum, QSizePolicy::Fixed));

    status = label("status");
    verticalLayout->addWidget(status);
    verticalLayout->addItem(new QSpacerItem(20, 6, QSizePolicy::Minimum, QSizePolicy::Fixed));
    progressBar = new QProgressBar(widget);
    progressBar->setObjectName(QStringLiteral("progressBar"));
    progressBar->setValue(24);
    verticalLayout->addWidget(progressBar);
    verticalLayout->addItem(new QSpacerItem(20, 3, QSizePolicy::Minimum, QSizePolicy::Fixed));

    horizontalLayout = new QHBoxLayout();
    horizontalLayout->setSpacing(6);
    horizontalLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    auto button = [widget](const char* name) {
        auto* b = new QPushButton(widget);
        b->setObjectName(QString::fromLatin1(name));
        return b;
    };
    checkAnalize = button("checkAnalize");
    checkAnalize->setFlat(false);
    checkRemove = button("checkRemove");
    checkRelocate = button("checkRelocate");
    horizontalLayout->addWidget(checkAnalize);
    horizontalLayout->addWidget(checkRemove);
    horizontalLayout->addWidget(checkRelocate);
    horizontalLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    verticalLayout->addLayout(horizontalLayout);
    verticalLayout->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
    verticalLayout->setStretch(verticalLayout->count() - 1, 1);

    horizontalLayout_2->addLayout(verticalLayout);
    horizontalLayout_2->addItem(new QSpacerItem(40, 20, QSizePolicy::Fixed, QSizePolicy::Minimum));
    horizontalLayout_4->addLayout(horizontalLayout_2);

    retranslateUi(widget);
    // The receiver is only known as a QWidget here, so the slot is found by its name at run time.
    // Renaming CloseCheckLibPanel, or making it a plain method, still compiles but leaves the Back
    // button without effect.
    QObject::connect(backButton, SIGNAL(clicked()), widget, SLOT(CloseCheckLibPanel()));
}

// Also puts the three counts back to "0" and the busy label to its first text, so a call after a
// job has finished wipes the results on show.
void Ui_CheckLibWidget::retranslateUi(QWidget* widget)
{
    auto tr = [](const char* text) { return QCoreApplication::translate("CheckLibWidget", text); };
    widget->setWindowTitle(tr("CheckLibWidget"));
    backButton->setText(tr("Back"));
    busylabel->setText(tr("Working..."));
    label_1->setText(tr("Tracks not analysed"));
    label_11->setText(tr("0"));
    label_2->setText(tr("Missing tracks"));
    label_22->setText(tr("0"));
    label_3->setText(tr("Number of tracks"));
    label_33->setText(tr("0"));
    status->setText(tr("status"));
    checkAnalize->setText(tr("Analyze Tracks"));
    checkRemove->setText(tr("Remove missing"));
    checkRelocate->setText(tr("Relocate"));
}

namespace dj {
namespace view {

using dbase::AnalizeDBJobs;

namespace {

// The dialogs sit behind replaceable functions shared by all panels. Both defaults return an empty
// string when the user cancels.
std::function<QString(QWidget*)> g_chooseFolder = [](QWidget* parent) {
    return QFileDialog::getExistingDirectory(parent, QCoreApplication::translate("CheckLibWidget", "Save Path"),
                                             QStringLiteral("./"), QFileDialog::ShowDirsOnly);
};
std::function<QString(QWidget*)> g_chooseDatabase = [](QWidget* parent) {
    return QFileDialog::getOpenFileName(parent, QCoreApplication::translate("CheckLibWidget", "Database to import"),
                                        QStringLiteral("./"), QStringLiteral("*.db"));
};

} // namespace

// Takes effect for panels that already exist too, as the functions are looked up at each click. An
// empty function is allowed: the callers then go on as if the dialog had been cancelled.
void CheckLibWidget::setChoosers(std::function<QString(QWidget*)> folder, std::function<QString(QWidget*)> database)
{
    g_chooseFolder = std::move(folder);
    g_chooseDatabase = std::move(database);
}

CheckLibWidget::CheckLibWidget(QWidget* parent)
    : QWidget(parent)
    , ui(new Ui_CheckLibWidget)
{
    ui->setupUi(this);
    const QString buttons = QStringLiteral(
        "QPushButton {font-weight: bold; text-align: center; color: #E6E6E6; height: 23px; width: 150px;"
        " border-image: url(:/closeDialog/res/btn_normal.png);}"
        "QPushButton:hover {border-image: url(:/closeDialog/res/btn_hover.png);}"
        "QPushButton:pressed {border-image: url(:/closeDialog/res/btn_pressed.png);}"
        "QPushButton::menu-indicator {background: transparent;}");
    for (QPushButton* b : {ui->backButton, ui->checkAnalize, ui->checkRemove, ui->checkRelocate}) {
        b->setStyleSheet(buttons);
        // Makes the layout place the buttons by their real rectangle instead of the one the
        // platform style reports, which on macOS can be smaller than the widget.
        b->setAttribute(Qt::WA_LayoutUsesWidgetRect);
    }
    ui->progressBar->setStyleSheet(QStringLiteral(
        "QProgressBar {border: 1px solid grey; border-radius: 2px; text-align: center;}"
        "QProgressBar::chunk {background-color: #05B8CC; width: 10px;}"));
    const QString bar = QStringLiteral(
        "QLabel {background: qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 #499EB5, stop:1 #1C1A1E);"
        " margin-left: 4px; margin-right: 4px; padding-left: 2px;}");
    for (QLabel* l : {ui->busylabel, ui->label_1, ui->label_2, ui->label_3, ui->status})
        l->setStyleSheet(bar);
    QPalette p = palette();
    for (QPalette::ColorRole r : {QPalette::WindowText, QPalette::Text, QPalette::BrightText, QPalette::HighlightedText})
        p.setColor(r, Qt::white);
    for (QPalette::ColorRole r : {QPalette::Midlight, QPalette::Dark, QPalette::Mid})
        p.setColor(r, Qt::transparent);
    for (QLabel* l : {ui->busylabel, ui->label_11, ui->label_22, ui->label_33, ui->label_1, ui->label_2, ui->label_3,
                      ui->status})
        l->setPalette(p);
    ui->status->setScaledContents(true);
    ui->status->setAutoFillBackground(true);

    m_worker = new dbase::AnalizeDatabaseThread(this);
    connect(ui->checkAnalize, &QPushButton::clicked, this, &CheckLibWidget::checkAnalizeClicked);
    connect(ui->checkRemove, &QPushButton::clicked, this, &CheckLibWidget::checkRemoveClicked);
    connect(ui->checkRelocate, &QPushButton::clicked, this, &CheckLibWidget::checkRelocateClicked);
    // The progress signals come from the shared library object, not from the worker. A signal
    // emitted on another thread is queued to this one, so the slots may touch widgets.
    dbase::VPlaylistDatabase* db = dbase::VPlaylistDatabase::getInstance();
    connect(db, &dbase::VPlaylistDatabase::update_analize_progresbar, this, &CheckLibWidget::updatePB);
    connect(db, &dbase::VPlaylistDatabase::update_status, this, &CheckLibWidget::updatestatus);
    connect(m_worker, &QThread::finished, this, &CheckLibWidget::analizeFinished);
    // Single shot: analizeFinished starts it again for as long as the library is still busy.
    m_windDown.setSingleShot(true);
    m_windDown.setInterval(200);
    connect(&m_windDown, &QTimer::timeout, this, &CheckLibWidget::analizeFinished);
}

CheckLibWidget::~CheckLibWidget()
{
    // Destroying a QThread that is still running aborts the program, so the stop comes first. The
    // explicit delete also takes the worker out of the child list, so the QWidget destructor does
    // not delete it again.
    m_worker->stop();
    delete m_worker;
    delete ui;
}

void CheckLibWidget::show()
{
    setVisible(true);
}

// A QWidget subclass does not draw the background and border of a style sheet by itself; drawing
// PE_Widget with the widget's own option does.
void CheckLibWidget::paintEvent(QPaintEvent*)
{
    QStyleOption opt;
    opt.initFrom(this);
    QPainter p(this);
    style()->drawPrimitive(QStyle::PE_Widget, &opt, &p, this);
}

// ----- starting jobs ------------------------------------------------------------------------------

void CheckLibWidget::StartJob(AnalizeDBJobs job)
{
    // Leaves the labels alone; startWorker is the variant that also sets the working state.
    StopJobAndReset();
    m_worker->startJob(job);
}

void CheckLibWidget::startWorker(AnalizeDBJobs job)
{
    SetWorkingLabels(job);
    StartJob(job);
}

void CheckLibWidget::StopJobAndReset()
{
    // A pending look at the previous job is dropped, so that it cannot fire in the middle of the
    // next one.
    m_windDown.stop();
    if (m_worker->isRunning())
        m_worker->stop(); // the library's jobs heed the stop
}

void CheckLibWidget::StartCountFilesToProcess()
{
    startWorker(dbase::JOB_COUNT_FILES);
}

void CheckLibWidget::checkAnalizeClicked()
{
    startWorker(dbase::JOB_ANALIZE);
}

void CheckLibWidget::checkRemoveClicked()
{
    startWorker(dbase::JOB_REMOVE);
}

void CheckLibWidget::checkRelocateClicked()
{
    // The dialog runs its own event loop, so a job may be running by the time it returns. The
    // folder is then dropped, leaving that job and its m_relocateFolder as they are.
    const QString folder = g_chooseFolder ? g_chooseFolder(this) : QString();
    if (m_worker->isRunning())
        return;
    m_worker->m_relocateFolder = folder;
    // A cancelled dialog ends here: the labels have not been touched yet, so the last results stay
    // on show.
    if (!folder.isEmpty())
        startWorker(dbase::JOB_RELOCATE);
}

void CheckLibWidget::ReanalyzeLib()
{
    startWorker(dbase::JOB_REANALYZE_LIB);
}

// The working state is set before the dialog opens. Unlike relocation, an empty file name does not
// end the import here: the job is started all the same, and its finish is what brings the panel
// out of the working state.
void CheckLibWidget::importLibrary()
{
    SetWorkingLabels(dbase::JOB_MERGE_DATABASE);
    const QString file = g_chooseDatabase ? g_chooseDatabase(this) : QString();
    // The stop comes before the new file name is stored, since the worker has a single
    // m_importDatabase for the old job and the new one.
    StopJobAndReset();
    m_worker->m_importDatabase = file;
    m_worker->startJob(dbase::JOB_MERGE_DATABASE);
}

// The panel does not hide itself; that is left to whoever receives back().
void CheckLibWidget::CloseCheckLibPanel()
{
    m_worker->stop();
    emit back();
}

// ----- progress and results -----------------------------------------------------------------------

void CheckLibWidget::updatePB(QString text, int percent)
{
    // The two library signals feed different labels: the text that comes with a percentage goes to
    // the status label, while update_status goes to the busy label. A percentage outside the bar's
    // range leaves the bar as it was.
    ui->status->setText(text);
    ui->progressBar->setValue(percent);
}

void CheckLibWidget::updatestatus(QString text)
{
    ui->busylabel->setText(text);
}

// Hides all counts and job buttons first, so nothing can be started from outdated results and
// showResults has to bring back each widget it wants seen. The Back button stays, as the way to
// stop a job.
void CheckLibWidget::SetWorkingLabels(AnalizeDBJobs job)
{
    for (QWidget* w : std::initializer_list<QWidget*>{ui->checkAnalize, ui->checkRemove, ui->checkRelocate, ui->label_1,
                                                      ui->label_11, ui->label_2, ui->label_22, ui->label_3,
                                                      ui->label_33})
        w->hide();
    ui->busylabel->setText(QStringLiteral("Working..."));
    ui->busylabel->show();
    switch (job) {
    case dbase::JOB_COUNT_FILES:
        // A count shows the bar alone, without a status text.
        ui->status->hide();
        ui->progressBar->setValue(0);
        ui->progressBar->show();
        break;
    case dbase::JOB_ANALIZE:
    case dbase::JOB_REANALYZE_LIB:
    case dbase::JOB_MERGE_DATABASE:
    case dbase::JOB_REMOVE:
        ui->progressBar->show();
        ui->status->clear();
        ui->status->show();
        ui->progressBar->setValue(0);
        break;
    // The bar is neither shown nor reset here. After a count, which hides it, a relocation runs
    // with its texts only.
    case dbase::JOB_RELOCATE:
        ui->status->clear();
        ui->status->show();
        break;
    }
}

void CheckLibWidget::analizeFinished()
{
    // The finished signal is queued from the worker's thread, so a new job may have been started
    // before it arrives. That job's own finish will lead here again.
    if (m_worker->isRunning())
        return;
    // A stopped job the library still winds down: look again shortly.
    if (dbase::VPlaylistDatabase::getInstance()->JobStarted()) {
        // Each round waits 200 ms and repeats both checks, without blocking the GUI thread.
        m_windDown.start();
        return;
    }
    showResults();
}

// Chooses the page by the worker's last job. SetWorkingLabels hid the rows, so each case shows the
// ones that still apply; their numbers are the texts written by the latest count.
void CheckLibWidget::showResults()
{
    dbase::AnalizeDatabaseThread* w = m_worker;
    auto number = [](qsizetype n) { return QStringLiteral("%1").arg(n); };
    switch (w->job()) {
    case dbase::JOB_COUNT_FILES:
        ui->label_11->setText(number(w->m_notAnalyzedFiles.size()));
        ui->label_22->setText(number(w->m_missingFiles.size()));
        ui->label_33->setText(number(w->count()));
        ui->busylabel->hide();
        ui->progressBar->hide();
        ui->status->hide();
        for (QLabel* l : {ui->label_1, ui->label_11, ui->label_2, ui->label_22, ui->label_3, ui->label_33})
            l->show();
        // A button appears only when its list has entries: with 0 files not analysed and 2
        // missing, Remove and Relocate are offered and Analyze is not.
        ui->checkAnalize->setVisible(!w->m_notAnalyzedFiles.isEmpty());
        ui->checkRemove->setVisible(!w->m_missingFiles.isEmpty());
        ui->checkRelocate->setVisible(!w->m_missingFiles.isEmpty());
        break;
    case dbase::JOB_ANALIZE:
        // The size goes into the message before the list is cleared. After a count of 3 not
        // analysed and 2 missing, this page says 3 files were checked, keeps the first row and
        // Analyze hidden, and shows the missing row with both of its buttons.
        ui->busylabel->setText(QStringLiteral("Analysis done. %1 file checked").arg(w->m_notAnalyzedFiles.size()));
        w->m_notAnalyzedFiles.clear();
        ui->busylabel->show();
        ui->progressBar->hide();
        ui->status->hide();
        for (QLabel* l : {ui->label_2, ui->label_22, ui->label_3, ui->label_33})
            l->show();
        ui->checkRemove->setVisible(!w->m_missingFiles.isEmpty());
        ui->checkRelocate->setVisible(!w->m_missingFiles.isEmpty());
        break;
    case dbase::JOB_REMOVE:
        // Here too the message needs the list before it is emptied. Analyze comes back if an
        // earlier count left files that are not analysed.
        ui->busylabel->setText(QStringLiteral("%1 missing file(s) removed.").arg(w->m_missingFiles.size()));
        w->m_missingFiles.clear();
        ui->busylabel->show();
        ui->progressBar->hide();
        ui->status->hide();
        ui->label_3->show();
        ui->label_33->show();
        ui->checkAnalize->setVisible(!w->m_notAnalyzedFiles.isEmpty());
        break;
    case dbase::JOB_RELOCATE:
        // A relocation is always followed by a fresh count.
        startWorker(dbase::JOB_COUNT_FILES);
        // The count ends in this method again, now with JOB_COUNT_FILES as the job, so the chain
        // stops after one round.
        break;
    case dbase::JOB_REANALYZE_LIB:
        // This job covers the whole library, so the number comes from the library's track total
        // and not from the list of files not analysed.
        ui->busylabel->setText(QStringLiteral("Analysis done. %1 file checked")
                                   .arg(dbase::VPlaylistDatabase::getInstance()->m_allTracksSize()));
        w->m_notAnalyzedFiles.clear();
        ui->busylabel->show();
        ui->progressBar->hide();
        ui->status->hide();
        ui->checkRemove->setVisible(!w->m_missingFiles.isEmpty());
        ui->checkRelocate->setVisible(!w->m_missingFiles.isEmpty());
        break;
    case dbase::JOB_MERGE_DATABASE:
        // After an import count() is reported as the number of files added, while after a count
        // job it fills the track total. No rows or job buttons come back: the message and Back are
        // all that remain until another job is started.
        ui->busylabel->setText(QStringLiteral("Import done. %1 files added to database").arg(w->count()));
        w->m_notAnalyzedFiles.clear();
        ui->busylabel->show();
        ui->progressBar->hide();
        ui->status->hide();
        break;
    }
}

} // namespace view
} // namespace dj
