#include "configurator/qt/tallyconf_window.h"

#include "configurator/list_order.h"
#include "configurator/qt/about_dialog.h"
#include "configurator/tallyconf_dlg.h"

#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QShortcut>
#include <condition_variable>
#include <mutex>

namespace kelm {

namespace {

QString text(const std::string& utf8)
{
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

std::string utf8(const QString& text)
{
    return text.toStdString();
}

// Where text goes in a list that keeps the dialog's order: after the entries equal to it.
template <typename At>
int sortedPlace(int count, At at, const QString& text)
{
    const std::string value = utf8(text);
    int place = 0;
    while (place < count && !listOrderBefore(value, utf8(at(place))))
        ++place;
    return place;
}

} // namespace

TallyconfWindow::TallyconfWindow(QWidget* parent) : QDialog(parent), units_(dialogFont())
{
    setObjectName("tallyconf");
    setWindowTitle("tallyconf");
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    setFont(dialogFont());
    setFixedSize(units_.x(402), units_.y(302));
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);
    setAutoFillBackground(true);

    // The controls in their template order; the order of creation is the tab order.
    ok_ = button(ControlId::Ok, "OK", units_.rect(342, 279, 50, 16));
    ok_->setDefault(true);
    delService_ = button(ControlId::DelService, "Del Service", units_.rect(278, 279, 50, 16));
    delService_->hide();
    label("Host Name :", units_.rect(21, 116, 39, 8));
    for (const auto& [caption, place] : {std::pair{"CONFIGURATION", units_.rect(10, 95, 228, 87)},
                                         std::pair{"LOCAL METERING", units_.rect(255, 95, 137, 87)}}) {
        auto* group = new QGroupBox(caption, this);
        group->setGeometry(place);
    }
    label("Admin password :", units_.rect(19, 145, 57, 8));
    hostName_ = new QComboBox(this);
    hostName_->setObjectName("control1005");
    hostName_->setEditable(true);
    hostName_->setInsertPolicy(QComboBox::NoInsert); // typing adds nothing to the list
    hostName_->setGeometry(units_.rect(79, 115, 70, 14));
    autodetect_ = button(ControlId::Autodetect, "Autodetect", units_.rect(166, 114, 50, 14));
    default_ = button(ControlId::Default, "Default", units_.rect(166, 135, 50, 14));
    save_ = button(ControlId::Save, "Save", units_.rect(166, 156, 50, 14));
    (new QGroupBox("VERSION INFOS", this))->setGeometry(units_.rect(10, 185, 382, 88));
    start_ = button(ControlId::Start, "Start", units_.rect(269, 123, 50, 14));
    report_ = new QListWidget(this);
    report_->setObjectName("control1015");
    report_->setSelectionMode(QAbstractItemView::NoSelection);
    report_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    report_->setGeometry(units_.rect(19, 199, 275, 35));
    testConnection_ = button(ControlId::TestConnection, "TestConnection", units_.rect(312, 219, 59, 14));
    label("Call Log Update Timer :", units_.rect(23, 252, 75, 8));
    label("Seconds", units_.rect(175, 252, 27, 8));
    lamp_ = new QLabel(this);
    lamp_->setObjectName("control1022");
    lamp_->setGeometry(units_.rect(344, 130, 20, 20));
    lamp_->setAlignment(Qt::AlignCenter);
    setLamp(Lamp::Running); // the window's own lamp until the service's state is known
    stop_ = button(ControlId::Stop, "Stop", units_.rect(269, 148, 50, 14));
    password_ = new QLineEdit(this);
    password_->setObjectName("control1000");
    password_->setEchoMode(QLineEdit::Password);
    password_->setGeometry(units_.rect(79, 142, 70, 14));
    timer_ = new QLineEdit(this);
    timer_->setObjectName("control1001");
    timer_->setGeometry(units_.rect(105, 250, 62, 14));
    auto* banner = new QLabel(this);
    banner->setObjectName("banner");
    banner->setPixmap(QPixmap(":/art/banner.png"));
    // A picture control takes its picture's size.
    banner->setGeometry(QRect(units_.rect(0, 0, 401, 86).topLeft(), banner->sizeHint()));
    banner->lower();

    notice_ = new QLabel(this);
    notice_->setObjectName("notice");
    notice_->setWordWrap(true);
    notice_->setTextFormat(Qt::PlainText); // it may quote a directory or a host name
    notice_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    notice_->setGeometry(units_.rect(10, 276, 262, 24));
    notice_->hide();

    connect(ok_, &QPushButton::clicked, this, [this] { dialog()->OnOK(); });
    connect(delService_, &QPushButton::clicked, this, [this] { dialog()->OnCancel(); });
    connect(autodetect_, &QPushButton::clicked, this, [this] { dialog()->OnBnClickedAutodetect(); });
    connect(default_, &QPushButton::clicked, this, [this] { dialog()->OnBnClickedDefault(); });
    connect(save_, &QPushButton::clicked, this, [this] { dialog()->OnBnClickedSave(); });
    connect(start_, &QPushButton::clicked, this, [this] { dialog()->OnBnClickedStart(); });
    connect(stop_, &QPushButton::clicked, this, [this] { dialog()->OnBnClickedStop(); });
    connect(testConnection_, &QPushButton::clicked, this, [this] { dialog()->OnBnClickedTestconnection(); });
    // Every change of the edit boxes' text, the program's own included.
    connect(password_, &QLineEdit::textChanged, this, [this] { dialog()->OnEnChangePassword(); });
    connect(timer_, &QLineEdit::textChanged, this, [this] { dialog()->OnEnChangeTimer(); });
    // The host-name box: every change of what it shows that the program did not make itself.
    // Besides the user's typing that is the completer's fill-in of a listed name, which Tab and
    // Enter keep and which Qt reports as an edit only sometimes; the record follows all of them.
    connect(hostName_, &QComboBox::editTextChanged, this, [this] {
        if (!settingHostName_)
            dialog()->OnCbnEditchangeHostname();
    });
    connect(hostName_, &QComboBox::activated, this, [this] { dialog()->OnCbnSelchangeHostname(); });

    // The window menu of the dialog: a context menu of the window, and F1 for its About item.
    systemMenu_ = new QMenu(this);
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { systemMenu_->popup(mapToGlobal(at)); });
    auto* about = new QShortcut(QKeySequence(Qt::Key_F1), this);
    connect(about, &QShortcut::activated, this, [this] { dialog()->OnSysCommand(CtallyconfDlg::kAboutCommand); });
}

TallyconfWindow::~TallyconfWindow()
{
    stopBackground();
}

QPushButton* TallyconfWindow::button(ControlId id, const char* caption, QRect place)
{
    auto* b = new QPushButton(caption, this);
    b->setObjectName(QString("control%1").arg(static_cast<int>(id)));
    // Enter clicks the button that has the focus, and OK everywhere else: a keyboard user who tabs
    // to Save and presses Enter must not close the window and lose the changes.
    b->setAutoDefault(true);
    b->setGeometry(place);
    return b;
}

QLabel* TallyconfWindow::label(const char* caption, QRect place)
{
    auto* l = new QLabel(caption, this);
    // Never cut a caption short where the font runs wider than the layout's.
    place.setWidth(std::max(place.width(), l->sizeHint().width()));
    place.setHeight(std::max(place.height(), l->sizeHint().height()));
    l->setGeometry(place);
    return l;
}

QWidget* TallyconfWindow::control(ControlId id) const
{
    return findChild<QWidget*>(QString("control%1").arg(static_cast<int>(id)), Qt::FindDirectChildrenOnly);
}

int TallyconfWindow::runModal()
{
    return exec();
}

void TallyconfWindow::endDialog(int result)
{
    done(result);
}

void TallyconfWindow::reject()
{
    dialog()->OnCancel();
}

void TallyconfWindow::appendSystemMenuSeparator()
{
    systemMenu_->addSeparator();
}

void TallyconfWindow::appendSystemMenuItem(int command, const std::string& caption)
{
    auto* action = systemMenu_->addAction(text(caption));
    if (command == CtallyconfDlg::kAboutCommand)
        action->setShortcut(QKeySequence(Qt::Key_F1)); // shown beside the item; the window's shortcut acts
    connect(action, &QAction::triggered, this, [this, command] { dialog()->OnSysCommand(command); });
}

void TallyconfWindow::setIcon(bool)
{
    // One icon serves both sizes: the desktop scales it.
    setWindowIcon(QIcon(":/art/tallyconf.png"));
}

void TallyconfWindow::beginWaitCursor()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
}

void TallyconfWindow::endWaitCursor()
{
    QApplication::restoreOverrideCursor();
}

void TallyconfWindow::messageBox(const std::string& message, const std::string& caption, MessageIcon icon)
{
    QMessageBox box(icon == MessageIcon::Warning ? QMessageBox::Warning : QMessageBox::Information, text(caption),
                    text(message), QMessageBox::Ok, this);
    box.exec();
}

void TallyconfWindow::runAboutBox()
{
    CAboutDlg about(this);
    about.exec();
}

void TallyconfWindow::showNotice(const std::string& message)
{
    notice_->setText(text(message));
    notice_->setVisible(!message.empty());
}

std::string TallyconfWindow::hostNameText() const
{
    return utf8(hostName_->currentText());
}

void TallyconfWindow::setHostNameText(const std::string& value)
{
    const QScopedValueRollback quiet(settingHostName_, true);
    hostName_->setEditText(text(value));
    // A name longer than the box shows its beginning, not its end.
    hostName_->lineEdit()->setCursorPosition(0);
}

int TallyconfWindow::hostNameCount() const
{
    return hostName_->count();
}

std::string TallyconfWindow::hostNameEntry(int index) const
{
    return utf8(hostName_->itemText(index));
}

void TallyconfWindow::addHostNameEntry(const std::string& entry)
{
    // Adding to the list selects nothing and leaves the box's text alone; Qt would select the
    // first entry of an empty list.
    const QScopedValueRollback quiet(settingHostName_, true);
    const QString kept = hostName_->currentText();
    const int selected = hostName_->currentIndex();
    const QString value = text(entry);
    const int place = sortedPlace(
        hostName_->count(), [this](int i) { return hostName_->itemText(i); }, value);
    hostName_->insertItem(place, value);
    hostName_->setCurrentIndex(selected < 0 ? -1 : selected + (place <= selected ? 1 : 0));
    hostName_->setEditText(kept);
}

void TallyconfWindow::selectHostNameEntry(int index)
{
    const QScopedValueRollback quiet(settingHostName_, true);
    hostName_->setCurrentIndex(index);
    hostName_->lineEdit()->setCursorPosition(0); // the beginning of a long name, as setHostNameText
}

int TallyconfWindow::selectedHostNameEntry() const
{
    return hostName_->currentIndex();
}

void TallyconfWindow::clearReport()
{
    report_->clear();
}

void TallyconfWindow::addReportLine(const std::string& line)
{
    const QString value = text(line);
    report_->insertItem(sortedPlace(
                            report_->count(), [this](int i) { return report_->item(i)->text(); }, value),
                        value);
}

std::string TallyconfWindow::passwordText() const
{
    return utf8(password_->text());
}

void TallyconfWindow::setPasswordText(const std::string& value)
{
    password_->setText(text(value));
}

std::string TallyconfWindow::timerText() const
{
    return utf8(timer_->text());
}

void TallyconfWindow::setTimerText(const std::string& value)
{
    timer_->setText(text(value));
}

void TallyconfWindow::setLamp(Lamp lamp)
{
    const char* picture = ":/art/lamp_grey.png";
    const char* meaning = "Service state unknown";
    if (lamp == Lamp::Running) {
        picture = ":/art/lamp_green.png";
        meaning = "Service running";
    } else if (lamp == Lamp::NotRunning) {
        picture = ":/art/lamp_red.png";
        meaning = "Service not running";
    }
    const int side = std::min(lamp_->width(), lamp_->height());
    const QPixmap pixmap(picture);
    lamp_->setPixmap(pixmap.isNull() ? pixmap
                                     : pixmap.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    lamp_->setToolTip(meaning);
    lamp_->setAccessibleName(meaning);
}

void TallyconfWindow::enableControl(ControlId id, bool enabled)
{
    if (QWidget* widget = control(id))
        widget->setEnabled(enabled);
}

void TallyconfWindow::lockControls(bool locked)
{
    if (!locked) {
        for (const auto& [widget, enabled] : lockedControls_)
            widget->setEnabled(enabled);
        lockedControls_.clear();
        return;
    }
    if (!lockedControls_.empty())
        return; // already locked: the states to restore are those from before
    for (QWidget* widget : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        // The lamp is a picture, not a control: disabled, Qt would draw it grey, the look of
        // "state unknown", for as long as the work runs.
        if (!widget->objectName().startsWith("control") || widget == lamp_)
            continue;
        lockedControls_.emplace_back(widget, widget->isEnabledTo(this));
        widget->setEnabled(false);
    }
}

void TallyconfWindow::runInBackground(std::function<void(std::stop_token)> work, std::function<void()> done)
{
    stopBackground();
    workStop_ = std::stop_source();
    auto finished = std::make_shared<std::function<void()>>(std::move(done));
    pendingDone_ = finished;
    worker_ = std::thread([this, work = std::move(work), finished, stop = workStop_.get_token()] {
        work(stop);
        // Queued to the window: it runs once the dialog's thread comes back to its event loop.
        QMetaObject::invokeMethod(
            this, [this, finished] { finishBackground(finished); }, Qt::QueuedConnection);
    });
}

void TallyconfWindow::finishBackground(const std::shared_ptr<std::function<void()>>& done)
{
    if (done != pendingDone_)
        return; // stopped meanwhile: its result is not wanted
    pendingDone_.reset();
    if (worker_.joinable())
        worker_.join(); // it has posted this as its last act
    (*done)();
}

void TallyconfWindow::stopBackground()
{
    pendingDone_.reset();
    if (!worker_.joinable())
        return;
    workStop_.request_stop();
    worker_.join();
}

bool TallyconfWindow::runOnDialogThread(std::function<void()> task)
{
    struct Call {
        std::mutex mutex;
        std::condition_variable_any ran;
        bool done = false;
        bool abandoned = false;
    };
    auto call = std::make_shared<Call>();
    QMetaObject::invokeMethod(
        this,
        [call, task = std::move(task)] {
            {
                const std::lock_guard lock(call->mutex);
                if (call->abandoned)
                    return;
            }
            task();
            {
                const std::lock_guard lock(call->mutex);
                call->done = true;
            }
            call->ran.notify_all();
        },
        Qt::QueuedConnection);
    std::unique_lock lock(call->mutex);
    // workStop_ is not replaced while the work that calls this runs.
    if (call->ran.wait(lock, workStop_.get_token(), [&call] { return call->done; }))
        return true;
    call->abandoned = true;
    return false;
}

} // namespace kelm
