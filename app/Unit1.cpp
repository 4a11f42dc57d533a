/*
 * Runs the main window. It builds the search panel, result labels and browsers, loads the saved
 * searches and shared settings when it is created, and runs searches as batches of calls to the
 * search service, filling ResultsStore and both result lists. Button, menu and activation handlers
 * go through handle, so each runs inside the dialogs' guard. An application-wide event filter
 * turns Enter into a Ctrl+M sequence for the focused control, and changes of activation among the
 * program's windows into FormActivate and FormDeactivate. m_runInProgress links runSearch to
 * closeEvent: a close is refused while a run's loop is going.
 */
#include "app/Unit1.h"

#include "analysis/DocumentUnit.h"
#include "app/TextFiles.h"
#include "app/TextHelpers.h"
#include "platform/BlockingCall.h"
#include "platform/Dialogs.h"
#include "platform/ExternalBrowser.h"
#include "platform/WebBrowser.h"
#include "platform/widgets/Controls.h"
#include "platform/widgets/NamedActions.h"
#include "search/ArrayListUnit.h"
#include "search/GoogleSearch.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QSpinBox>
#include <QTimer>

#include <algorithm>

namespace {

const QString EmptyQueryMessage = QStringLiteral("You must enter a search term first!");
const QString DoSearchFailedMessage =
    QStringLiteral("Unable to do Google search!\nGoogle engine may be busy. Try search again later..\n\nOr "
                   "possibly Google Key is "
                   "invalid.\nDo you have a Google Key? Use Help menu to get key");
const QString DoSearchFromFailedMessage =
    QStringLiteral("Error doing Google search! Do you have a Google Key?");
const QString KeyWarningMessage = QStringLiteral("Google Key not aquired.\nGet Key from Google via Help menu "
                                                 "item\n\nThen use License Key button to enter key");

QPushButton *makeButton(QWidget *parent, const QString &name, const QString &caption)
{
    auto *button = new QPushButton(caption, parent);
    nameControl(button, name, true);
    return button;
}

// Labels start without a buddy; callers set one with setBuddy once the target control exists.
QLabel *makeLabel(QWidget *parent, const QString &name, const QString &text)
{
    auto *label = new QLabel(text, parent);
    captionFor(label, name, nullptr);
    return label;
}

QSpinBox *makeSpinEdit(QWidget *parent, const QString &name, int minimum, int maximum, int value)
{
    auto *spin = new QSpinBox(parent);
    nameControl(spin, name);
    spin->setRange(minimum, maximum);
    // Every spin edit made here steps by 10.
    spin->setSingleStep(10);
    spin->setValue(value);
    return spin;
}

} // namespace

// A null parent makes the main window top-level; the other windows are parented to it through
// Forms.
TForm1::TForm1(Forms &forms) : QMainWindow(nullptr), m_forms(forms)
{
    setObjectName(QStringLiteral("TForm1"));
    setAccessibleDescription(QStringLiteral("TForm1"));
    setWindowTitle(QStringLiteral("Quillmoor 3"));
    resize(1013, 727);
    installNamedActionAccessibility();
    // The controls must exist before FormCreate fills SearchEdit1, and before the filter starts
    // sending activations to handlers that use them.
    buildControls();
    // The filter is installed on the whole application, so it sees key and activation events of
    // every window, not only this one.
    qApp->installEventFilter(this);
    FormCreate();
}

TForm1::~TForm1()
{
    qApp->removeEventFilter(this);
}

void TForm1::buildControls()
{
    auto *central = new QWidget(this);
    central->setObjectName(QStringLiteral("MainArea"));
    central->setAutoFillBackground(true);
    QPalette sky = central->palette();
    sky.setColor(QPalette::Window, QColor(0x87, 0xCE, 0xEB));
    central->setPalette(sky);
    setCentralWidget(central);
    auto *outer = new QVBoxLayout(central);
    outer->setContentsMargins(4, 4, 4, 4);
    auto *top = new QHBoxLayout;
    outer->addLayout(top);

    // Search panel
    SearchPanel = new QFrame(central);
    nameControl(SearchPanel, QStringLiteral("SearchPanel"));
    SearchPanel->setFixedSize(561, 97);
    SearchPanel->setAutoFillBackground(true);
    QPalette silver = SearchPanel->palette();
    silver.setColor(QPalette::Window, QColor(0xC0, 0xC0, 0xC0));
    SearchPanel->setPalette(silver);
    SearchPanel->setFrameShape(QFrame::StyledPanel);
    auto *search = new QGridLayout(SearchPanel);
    search->setContentsMargins(6, 4, 6, 4);
    SearchLabel = makeLabel(SearchPanel, QStringLiteral("SearchLabel"), QStringLiteral("Search for:"));
    SearchEdit1 = new QComboBox(SearchPanel);
    nameControl(SearchEdit1, QStringLiteral("SearchEdit1"));
    SearchEdit1->setEditable(true);
    // With NoInsert, a typed query enters the list only through addToSearchList, which keeps the
    // list sorted.
    SearchEdit1->setInsertPolicy(QComboBox::NoInsert);
    SearchEdit1->setMaxVisibleItems(20);
    SearchLabel->setBuddy(SearchEdit1);
    DoSearchButton2 = makeButton(SearchPanel, QStringLiteral("DoSearchButton2"), QStringLiteral("Do Search"));
    DoSearchFromButton = makeButton(SearchPanel, QStringLiteral("DoSearchFromButton"),
                                    QStringLiteral("Do Search Starting At:"));
    // Sets where "Do Search Starting At:" begins: from 0 to 10000, 30 at first.
    StartIndexSpinEdit = makeSpinEdit(SearchPanel, QStringLiteral("StartIndexSpinEdit"), 0, 10000, 30);
    StartIndexSpinEdit->setToolTip(
        QStringLiteral("Position in the ranking where \"Do Search Starting At:\" begins"));
    IndexSlider = new RangeSlider(Qt::Horizontal, SearchPanel);
    nameControl(IndexSlider, QStringLiteral("IndexSlider"));
    // This range holds only until the first run; each run then sets the maximum to the filled
    // count.
    IndexSlider->setRange(0, 1000);
    IndexSlider->setSingleStep(1);
    IndexSlider->setValue(0);
    search->addWidget(SearchLabel, 0, 0);
    search->addWidget(SearchEdit1, 0, 1, 1, 2);
    search->addWidget(DoSearchButton2, 0, 3);
    search->addWidget(DoSearchFromButton, 1, 1);
    search->addWidget(StartIndexSpinEdit, 1, 2);
    search->addWidget(IndexSlider, 2, 0, 1, 4);
    search->setColumnStretch(1, 1);
    top->addWidget(SearchPanel, 0, Qt::AlignTop);

    ControlsPopup = new QMenu(SearchPanel);
    ControlsPopup->setObjectName(QStringLiteral("ControlsPopup"));
    ClearSearchListMenuItem = ControlsPopup->addAction(QStringLiteral("Clear Search List"));
    ClearSearchListMenuItem->setObjectName(QStringLiteral("ClearSearchListMenuItem"));
    SearchPanel->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(SearchPanel, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &at) { ControlsPopup->popup(SearchPanel->mapToGlobal(at)); });
    connect(ClearSearchListMenuItem, &QAction::triggered, this,
            [this] { handle(&TForm1::ClearSearchListMenuItemClick); });

    // Top strip
    auto *strip = new QGridLayout;
    // Sets the number of results wanted, from 10 to 500; runSearch reads its text to decide how
    // many batches to request.
    NumResultsEdit2 = makeSpinEdit(central, QStringLiteral("NumResultsEdit2"), 10, 500, 30);
    NumResultsEdit2->setToolTip(QStringLiteral("Number of results wanted"));
    ArrayIndexLabel = makeLabel(central, QStringLiteral("ArrayIndexLabel"), QStringLiteral("Our Index:"));
    ArrayIndexValueLabel = makeLabel(central, QStringLiteral("ArrayIndexValueLabel"), QStringLiteral("0"));
    ArrayIndexLabel->setBuddy(ArrayIndexValueLabel);
    GoogleIndexLabel =
        makeLabel(central, QStringLiteral("GoogleIndexLabel"), QStringLiteral("Google Index:"));
    GoogleIndexValueLabel = makeLabel(central, QStringLiteral("GoogleIndexValueLabel"), QStringLiteral("0"));
    GoogleIndexLabel->setBuddy(GoogleIndexValueLabel);
    ProgressBar1 = new QProgressBar(central);
    nameControl(ProgressBar1, QStringLiteral("ProgressBar1"));
    // The progress bar is visible only while a run is going.
    ProgressBar1->setVisible(false);
    strip->addWidget(NumResultsEdit2, 0, 0);
    strip->addWidget(ArrayIndexLabel, 0, 1);
    strip->addWidget(ArrayIndexValueLabel, 0, 2);
    strip->addWidget(GoogleIndexLabel, 0, 3);
    strip->addWidget(GoogleIndexValueLabel, 0, 4);
    strip->addWidget(ProgressBar1, 1, 0, 1, 5);
    m_stripButtons = new QHBoxLayout;
    strip->addLayout(m_stripButtons, 2, 0, 1, 6);
    strip->setColumnStretch(5, 1);
    top->addLayout(strip, 1);

    // Browser panel
    BrowserPanel = new QFrame(central);
    nameControl(BrowserPanel, QStringLiteral("BrowserPanel"));
    BrowserPanel->setMinimumSize(640, 400);
    auto *browserLayout = new QVBoxLayout(BrowserPanel);
    browserLayout->setContentsMargins(0, 0, 0, 0);
    // Both browsers use the one profile built from the program directory.
    auto *profile = WebBrowser::programProfile(DataPaths::programDir());
    Webbrowser1 = new WebBrowser(profile, BrowserPanel);
    nameControl(Webbrowser1, QStringLiteral("Webbrowser1"));
    browserLayout->addWidget(Webbrowser1, 1);
    m_browserButtons = new QHBoxLayout;
    CloseProgButton = makeButton(BrowserPanel, QStringLiteral("CloseProgButton"), QStringLiteral("Close"));
    m_browserButtons->addStretch(1);
    m_browserButtons->addWidget(CloseProgButton);
    browserLayout->addLayout(m_browserButtons);
    outer->addWidget(BrowserPanel, 1);
    connect(CloseProgButton, &QPushButton::clicked, this, [this] { handle(&TForm1::CloseProgButtonClick); });

    // Hidden controls: state holders and commands without a visible way in.
    WebBrowser2 = new WebBrowser(profile, central);
    nameControl(WebBrowser2, QStringLiteral("WebBrowser2"));
    // WebBrowser2 has zero size and stays hidden, so it takes no room in the layout.
    WebBrowser2->setFixedSize(0, 0);
    WebBrowser2->hide();
    ArrayListBox = new HtmlListBox(BrowserPanel);
    nameControl(ArrayListBox, QStringLiteral("ArrayListBox"));
    ArrayListBox->hide();
    // The hidden DoSearchButton runs the same handler as the visible DoSearchButton2.
    DoSearchButton = makeButton(central, QStringLiteral("DoSearchButton"), QStringLiteral("Do Search"));
    DoSearchButton->hide();
    ClearAllButton = makeButton(central, QStringLiteral("ClearAllButton"), QStringLiteral("Clear Results"));
    ClearAllButton->hide();

    connect(DoSearchButton2, &QPushButton::clicked, this, [this] { handle(&TForm1::DoSearchButtonClick); });
    connect(DoSearchButton, &QPushButton::clicked, this, [this] { handle(&TForm1::DoSearchButtonClick); });
    connect(DoSearchFromButton, &QPushButton::clicked, this,
            [this] { handle(&TForm1::DoSearchFromButtonClick); });
    connect(ClearAllButton, &QPushButton::clicked, this, [this] { handle(&TForm1::ClearAllButtonClick); });

    LinksHotKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_L), this);
    LinksHotKey->setObjectName(QStringLiteral("LinksHotKey"));
    // The hot key is on only while the main window is active: FormActivate enables it, and
    // FormDeactivate and FormClose disable it.
    LinksHotKey->setEnabled(false);
    connect(LinksHotKey, &QShortcut::activated, this, [this] { handle(&TForm1::LinksButtonClick); });

    FileMenu = new QMenu(QStringLiteral("File"), this);
    HtmlMenu = new QMenu(QStringLiteral("HTML"), this);
    WindowMenu = new QMenu(QStringLiteral("Window"), this);
    HelpMenu = new QMenu(QStringLiteral("Help"), this);
    menuBar()->setObjectName(QStringLiteral("MainMenu1"));

    // Feature controls are added here, each by its own build step.
    buildNavigation();
    buildMasterList();
    buildKeyControls();
    buildPageLoading();
    finishMenus();
}

void TForm1::finishMenus()
{
    // A menu that no build step filled stays off the menu bar.
    for (QMenu *menu : {FileMenu, HtmlMenu, WindowMenu, HelpMenu})
        if (!menu->isEmpty())
            menuBar()->addMenu(menu);
}

void TForm1::handle(void (TForm1::*handler)())
{
    // The handler runs inside the dialogs' guard, with this window as parent.
    m_forms.dialogs->guarded(this, [this, handler] { (this->*handler)(); });
}

// ---------------------------------------------------------------------------------------------
// Life of the main window

void TForm1::FormCreate()
{
    m_state.ResultsArray.ClearResultsArray();
    m_state.Services = ServiceSettings::load(DataPaths::settingsFile());
    m_state.ProgramDir = DataPaths::programDir();
    // The default file names from ProgramState are replaced by full paths in the program
    // directory.
    m_state.TestPageFile = m_state.ProgramDir + QStringLiteral("testpage.htm");
    SaveDialog1InitialDir = m_state.ProgramDir;
    m_state.SearchesFile = m_state.ProgramDir + QStringLiteral("searches.txt");
    if (QFileInfo::exists(m_state.SearchesFile)) {
        m_forms.dialogs->guarded(this, [this] {
            QStringList entries = TextFiles::readLines(m_state.SearchesFile);
            // RemoveDuplicates removes only neighbours, and sortList places equal entries next to
            // each other, so sorting must come first.
            TextHelpers::sortList(entries);
            TextHelpers::RemoveDuplicates(entries);
            SearchEdit1->addItems(entries);
            // An index of -1 chooses no entry and leaves the edit field empty.
            SearchEdit1->setCurrentIndex(-1);
        });
    }
    m_state.MailPageFile = m_state.ProgramDir + QStringLiteral("mailpage.mht");
    m_state.CommonWordsFile = m_state.ProgramDir + QStringLiteral("CommonWords.txt");
    writeMasterListHeader();
    ObtainServiceKey();
    // The current directory is changed last, to the program directory, so later relative paths
    // resolve there.
    QDir::setCurrent(m_state.ProgramDir);
}

void TForm1::FormActivate()
{
    LinksHotKey->setEnabled(true);
    // This step is skipped while DocumentForm is not yet set or the file is missing.
    if (QFileInfo::exists(m_state.CommonWordsFile) && m_forms.DocumentForm) {
        m_forms.dialogs->guarded(this, [this] {
            QListWidget *list = m_forms.DocumentForm->CommonWords;
            list->clear();
            // The list is replaced as a whole on every activation, so changes to the file show at
            // the next activation.
            list->addItems(TextFiles::commonWords(TextFiles::readLines(m_state.CommonWordsFile)));
        });
    }
    // The window is moved to the left edge and keeps its vertical position.
    move(0, y());
    // The key warning comes back on every activation until KeyAcquired is set.
    if (!m_state.KeyAcquired)
        m_forms.dialogs->showMessage(this, KeyWarningMessage);
}

void TForm1::FormDeactivate()
{
    LinksHotKey->setEnabled(false);
}

void TForm1::FormClose()
{
    LinksHotKey->setEnabled(false);
    // Saves the combo entries in list order, including duplicates added during this session.
    m_forms.dialogs->guarded(this, [this] { TextFiles::writeLines(m_state.SearchesFile, searchList()); });
}

void TForm1::closeEvent(QCloseEvent *event)
{
    // A run is one command from its first call to its last; it is not cut short from the frame.
    if (m_runInProgress) {
        event->ignore();
        return;
    }
    // The search list is saved before the event loop is told to end.
    FormClose();
    event->accept();
    if (m_forms.endProgram)
        m_forms.endProgram();
}

void TForm1::CloseProgButtonClick()
{
    // Ends the program without the frame's close handling, so the search list is not saved.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (m_forms.endProgram)
                m_forms.endProgram();
        },
        Qt::QueuedConnection);
}

void TForm1::LinksButtonClick()
{
    // The hot key is claimed while the main window is active; it has no command of its own.
}

bool TForm1::eventFilter(QObject *watched, QEvent *event)
{
    if (!watched->isWidgetType())
        return false;
    auto *widget = static_cast<QWidget *>(watched);
    if (event->type() == QEvent::KeyPress) {
        // When nothing has focus, the key counts as sent to this window.
        QWidget *receiver = QApplication::focusWidget() ? QApplication::focusWidget() : this;
        const auto *key = static_cast<QKeyEvent *>(event);
        // A key press is passed up through parent widgets, and the application filter sees each
        // step. Matching the receiver handles each Enter once, and only within this window.
        if (widget == receiver && widget->window() == this &&
            (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter))
            FormKeyPress(widget);
    } else if (event->type() == QEvent::WindowActivate && widget->isWindow()) {
        // Activation counts when it comes from another of the program's windows (or at the first
        // show); coming back from a message box or another program is no new activation.
        const bool isProgramForm =
            std::find(m_forms.windows.begin(), m_forms.windows.end(), widget) != m_forms.windows.end();
        if (!isProgramForm)
            return false;
        if (widget == this) {
            // Activating this window again, with no other program window active in between, runs
            // FormActivate only once.
            if (m_lastActiveForm != this) {
                m_lastActiveForm = this;
                // A zero timer defers FormActivate, which may show message boxes, until the
                // activation itself has finished.
                QTimer::singleShot(0, this, [this] { handle(&TForm1::FormActivate); });
            }
        } else {
            // Deactivation counts only when another program window takes over from this one.
            if (m_lastActiveForm == this)
                FormDeactivate();
            m_lastActiveForm = widget;
        }
    }
    return false;
}

void TForm1::FormKeyPress(QWidget *focused)
{
    // The control named RichMemo keeps its own handling of Enter.
    if (focused->objectName() == u"RichMemo")
        return;
    // Left Control down, M down, M up, Control up, queued behind the Enter that is being
    // delivered, so the focused control still sees the Enter first.
    const QString ctrlM(QChar(0x0D));
    QCoreApplication::postEvent(focused, new QKeyEvent(QEvent::KeyPress, Qt::Key_Control, Qt::NoModifier));
    QCoreApplication::postEvent(focused,
                                new QKeyEvent(QEvent::KeyPress, Qt::Key_M, Qt::ControlModifier, ctrlM));
    QCoreApplication::postEvent(focused,
                                new QKeyEvent(QEvent::KeyRelease, Qt::Key_M, Qt::ControlModifier, ctrlM));
    QCoreApplication::postEvent(focused,
                                new QKeyEvent(QEvent::KeyRelease, Qt::Key_Control, Qt::ControlModifier));
}

// ---------------------------------------------------------------------------------------------
// Search list and runs

QStringList TForm1::searchList() const
{
    QStringList items;
    for (int i = 0; i < SearchEdit1->count(); ++i)
        items.append(SearchEdit1->itemText(i));
    return items;
}

void TForm1::addToSearchList(const QString &query)
{
    const QStringList items = searchList();
    // upper_bound with the list's own order places the query after any equal entries, which keeps
    // the combo sorted; a duplicate is still inserted. Example: with "a" and "c", the query "b"
    // goes in at index 1.
    const auto at = std::upper_bound(items.begin(), items.end(), query, TextHelpers::sortedListLess);
    // Inserting can change the edit text, so the typed text is saved and put back.
    const QString typed = SearchEdit1->currentText();
    SearchEdit1->insertItem(int(at - items.begin()), query);
    SearchEdit1->setEditText(typed);
}

void TForm1::ClearSearchListMenuItemClick()
{
    const QString typed = SearchEdit1->currentText();
    // clear() also empties the edit field of an editable combo, so the typed text is put back
    // afterwards.
    SearchEdit1->clear();
    SearchEdit1->setEditText(typed);
}

void TForm1::ClearAllButtonClick()
{
    m_state.ResultsArray.ClearResultsArray();
    ArrayListBox->clear();
    if (m_forms.ArrayListForm)
        m_forms.ArrayListForm->ArrayListBox->clear();
}

void TForm1::DoSearchButtonClick()
{
    runSearch(RunKind::DoSearch);
}

void TForm1::DoSearchFromButtonClick()
{
    runSearch(RunKind::DoSearchFrom);
}

void TForm1::runSearch(RunKind kind)
{
    // A call made while a run is in progress returns at once.
    if (m_runInProgress)
        return;
    // Every run first clears the store, the hidden list and the list window.
    ClearAllButtonClick();
    const QString query = SearchEdit1->currentText();
    if (kind == RunKind::DoSearch) {
        // Only DoSearch checks the query and adds it to the search list. DoSearchFrom sends the
        // edit text as it stands, starting from the spin edit's position.
        if (SearchRunRules::isBlankQuery(query)) {
            m_forms.dialogs->showMessage(this, EmptyQueryMessage);
            return;
        }
        addToSearchList(query);
    }
    const int start =
        kind == RunKind::DoSearch ? 0 : SearchRunRules::startPosition(StartIndexSpinEdit->cleanText());
    const int batches =
        SearchRunRules::batchCount(SearchRunRules::wantedResults(NumResultsEdit2->cleanText()));
    ProgressBar1->setRange(0, batches);
    ProgressBar1->setValue(0);
    ProgressBar1->show();
    ResultsStore &store = m_state.ResultsArray;
    // Records where this run's results begin; after the loop, the browser opens the address stored
    // in that slot.
    store.RunFirstSlot = store.NextSlot;

    m_runInProgress = true;
    for (int b = 0; b < batches; ++b) {
        ProgressBar1->setValue(b + 1);
        // Each batch asks for the next ten positions. With start 30 and three batches, the calls
        // begin at 30, 40 and 50, while the progress bar shows 1, 2 and 3.
        const int serviceStart = b * 10 + start;
        GoogleSearch::SearchArguments args;
        args.key = m_state.ServiceKey;
        args.q = query;
        args.start = serviceStart;
        GoogleSearch::GoogleSearchResult answer;
        try {
            // A new port is made for every batch, and any exception from making it or from the
            // call ends the whole run.
            auto port = GoogleSearch::GetSearchPort(m_state.Services.SearchEndpointUrl);
            answer = callOffUiThread([&port, &args] { return port->doGoogleSearch(args); });
        } catch (const std::exception &) {
            // The flag is cleared before the message box, so the window can be closed while it
            // shows. Slots filled by earlier batches stay in the store, but finishRun, the slider
            // and the list updates are skipped.
            m_runInProgress = false;
            if (kind == RunKind::DoSearch) {
                m_forms.dialogs->showMessage(this, DoSearchFailedMessage);
            } else {
                m_forms.dialogs->showMessage(this, DoSearchFromFailedMessage);
                // Only a failed DoSearchFrom also opens the key sign-up page.
                BrowseURL(m_state.Services.KeySignupUrl);
            }
            ProgressBar1->setValue(0);
            ProgressBar1->hide();
            return;
        }
        GoogleIndexValueLabel->setText(QString::number(serviceStart));
        m_state.LatestAnswer = std::move(answer);
        // storeAnswer reads from the answer kept in LatestAnswer and reports each slot it fills to
        // the index label.
        store.storeAnswer(*m_state.LatestAnswer, serviceStart,
                          [this](int slot) { ArrayIndexValueLabel->setText(QString::number(slot)); });
    }
    m_runInProgress = false;

    store.finishRun();
    // The slider's maximum follows the filled count only after finishRun has updated it.
    IndexSlider->setMaximumChecked(store.FilledCount);
    ProgressBar1->hide();
    UpdateArrayListBox();
    UpdateArrayListForm();
    if (m_forms.ArrayListForm)
        m_forms.ArrayListForm->ArrayListBox->viewport()->update();
    // The browser navigates only when the first slot of this run holds a non-blank address.
    const QString url = store[store.RunFirstSlot].Url;
    if (!TextHelpers::trimmed(url).isEmpty())
        Webbrowser1->Navigate(url);
}

QStringList TForm1::resultLines() const
{
    QStringList lines;
    const ResultsStore &store = m_state.ResultsArray;
    lines.reserve(store.FilledCount + 1);
    // k runs from 0 through FilledCount, giving FilledCount + 1 lines.
    for (int k = 0; k <= store.FilledCount; ++k)
        lines.append(store.listLine(k));
    return lines;
}

void TForm1::UpdateArrayListBox()
{
    ArrayListBox->setLines(resultLines());
}

void TForm1::UpdateArrayListForm()
{
    if (!m_forms.ArrayListForm)
        return;
    const QStringList lines = resultLines();
    m_forms.ArrayListForm->ArrayListBox->setLines(lines);
    // The trackbar's maximum becomes the last line's index, which equals FilledCount.
    m_forms.ArrayListForm->Trackbar1->setMaximumChecked(int(lines.size()) - 1);
}
