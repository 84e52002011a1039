#include "platform/qt/qt_widgets.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QFrame>
#include <QKeyEvent>
#include <QMenuBar>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QStatusBar>
#include <QTabBar>
#include <QUrl>
#include <QWindow>
#include <algorithm>

namespace vorlane::platform::qt {
namespace {

// The decorations the window manager put around the last framed window: a new window
// starts with these, so its inner area is right before it is first shown.
QMargins knownFrame;

}  // namespace

Area::Area(QWidget* parent) : QWidget(parent) {}

void Area::anchor(QWidget* child, unsigned anchors) {
  std::erase_if(anchored_, [child](const Anchored& a) { return a.child == child; });
  const QRect g = child->geometry();
  if (anchors) anchored_.push_back({child, anchors, width() - g.x() - g.width(), height() - g.y() - g.height()});
}

void Area::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  for (const auto& a : anchored_) {
    if (!a.child) continue;
    QRect g = a.child->geometry();
    if (a.anchors & kGrowWide) g.setWidth(std::max(0, width() - g.x() - a.rightGap));
    if (a.anchors & kKeepRight) g.moveLeft(width() - g.width() - a.rightGap);
    if (a.anchors & kGrowTall) g.setHeight(std::max(0, height() - g.y() - a.bottomGap));
    if (a.anchors & kKeepBottom) g.moveTop(height() - g.height() - a.bottomGap);
    a.child->setGeometry(g);
  }
}

ToolWindow::ToolWindow(QWidget* owner, int x, int y, int w, int h, unsigned windowFlags, std::function<void()> onClose)
    : QWidget(owner, Qt::Window),
      owner_(owner),
      outerW_(std::max(1, w)),
      outerH_(std::max(1, h)),
      resizable_((windowFlags & kResizable) != 0),
      onClose_(std::move(onClose)) {
  const bool titleBar = windowFlags & kTitleBar, menuBar = windowFlags & kMenuBar, statusBar = windowFlags & kStatusBar;
  // Owned windows are utility windows: no task-bar entry, and they go with their owner.
  Qt::WindowFlags flags = owner ? Qt::Tool : Qt::Window;
  if (titleBar) {
    flags |= Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint;
    if (!owner) flags |= Qt::WindowMinimizeButtonHint;
    if (resizable_) flags |= Qt::WindowMaximizeButtonHint;
  } else {
    flags |= Qt::FramelessWindowHint;
  }
  setWindowFlags(flags);
  setAcceptDrops(true);
  if (menuBar) {
    menuBar_ = new QMenuBar(this);
    menuBar_->setNativeMenuBar(false);
    // An empty bar has no height yet; measure it with an item in it.
    menuBar_->addAction(QStringLiteral("File"));
    menuBar_->setFixedHeight(menuBar_->sizeHint().height());
    menuBar_->clear();
  }
  if (statusBar) {
    statusBar_ = new QStatusBar(this);
    statusBar_->setSizeGripEnabled(false);
    statusBar_->setFixedHeight(statusBar_->sizeHint().height());
  }
  inner_ = new Area(this);
  framed_ = titleBar;
  // Small enough for any layout, large enough to keep the menu and status bars whole.
  if (resizable_) setMinimumSize(160, 120);
  const QMargins m = margins();
  move(x, y);
  setClientSize(outerW_ - m.left() - m.right(), outerH_ - m.top() - m.bottom());
  layoutParts();
}

void ToolWindow::setClientSize(int w, int h) {
  w = std::max(1, w);
  h = std::max(1, h);
  if (resizable_)
    resize(w, h);
  else
    setFixedSize(w, h);
}

// The frame's margins as the window manager last told them.
QMargins ToolWindow::margins() const {
  if (!framed_) return {};
  const QMargins m = windowHandle() ? windowHandle()->frameMargins() : QMargins();
  return m.isNull() ? knownFrame : m;
}

std::optional<WindowPlace> ToolWindow::place() const {
  const bool maximized = windowState() & Qt::WindowMaximized;
  if (!shownOnce_) return WindowPlace{pos().x(), pos().y(), outerW_, outerH_, maximized};
  const QMargins m = margins();
  const QRect client = maximized && normalGeometry().isValid() ? normalGeometry() : geometry();
  return WindowPlace{client.x() - m.left(), client.y() - m.top(), client.width() + m.left() + m.right(),
                     client.height() + m.top() + m.bottom(), maximized};
}

void ToolWindow::setPlace(const WindowPlace& place) {
  if (!resizable_ || (windowState() & Qt::WindowMaximized)) setWindowState(windowState() & ~Qt::WindowMaximized);
  outerW_ = std::max(1, place.w);
  outerH_ = std::max(1, place.h);
  fitted_ = false;
  const QMargins m = margins();
  move(place.x, place.y);
  setClientSize(outerW_ - m.left() - m.right(), outerH_ - m.top() - m.bottom());
  layoutParts();
  if (resizable_ && place.maximized) setWindowState(windowState() | Qt::WindowMaximized);
}

void ToolWindow::layoutParts() {
  const int top = menuBar_ ? menuBar_->height() : 0;
  const int bottom = statusBar_ ? statusBar_->height() : 0;
  if (menuBar_) menuBar_->setGeometry(0, 0, width(), top);
  if (statusBar_) statusBar_->setGeometry(0, height() - bottom, width(), bottom);
  inner_->setGeometry(0, top, width(), std::max(0, height() - top - bottom));
}

void ToolWindow::fitFrame() {
  if (!windowHandle() || !isVisible()) return;
  if (fitted_ || (windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen))) return;
  // Zero margins on a framed window mean the window manager has not told them yet.
  const QMargins m = windowHandle()->frameMargins();
  if (m.isNull()) return;
  if (framed_) knownFrame = m;
  fitted_ = resizable_;
  const int w = std::max(1, outerW_ - m.left() - m.right());
  const int h = std::max(1, outerH_ - m.top() - m.bottom());
  if (w == width() && h == height()) return;
  setClientSize(w, h);
  layoutParts();
}

// Qt sets no transient parent for a window whose owner had no native window when it was
// made; name the owner before the window is mapped, as window managers read it then.
void ToolWindow::setVisible(bool visible) {
  if (visible && owner_) {
    // An owned window is a child widget of its owner; its siblings there need no native windows.
    QCoreApplication::setAttribute(Qt::AA_DontCreateNativeWidgetSiblings);
    owner_->winId();
    winId();
    if (windowHandle() && windowHandle()->transientParent() != owner_->windowHandle())
      windowHandle()->setTransientParent(owner_->windowHandle());
  }
  QWidget::setVisible(visible);
}

void ToolWindow::keyPressEvent(QKeyEvent* e) {
  if (onKey && onKey(*e)) {
    e->accept();
    return;
  }
  QWidget::keyPressEvent(e);
}

namespace {

// The first local file of a drag, or "".
QString droppedPath(const QMimeData* data) {
  if (!data || !data->hasUrls()) return {};
  for (const QUrl& url : data->urls())
    if (url.isLocalFile()) return url.toLocalFile();
  return {};
}

}  // namespace

void ToolWindow::dragEnterEvent(QDragEnterEvent* e) {
  if (onDrop && !droppedPath(e->mimeData()).isEmpty()) e->acceptProposedAction();
}

void ToolWindow::dropEvent(QDropEvent* e) {
  const QString path = droppedPath(e->mimeData());
  if (path.isEmpty() || !onDrop) return;
  e->acceptProposedAction();
  onDrop(path);
}

void ToolWindow::closeEvent(QCloseEvent* e) {
  e->ignore();
  if (onClose_) onClose_();
}

bool ToolWindow::event(QEvent* e) {
  const bool handled = QWidget::event(e);
  switch (e->type()) {
    case QEvent::Resize:
      layoutParts();
      break;
    case QEvent::Show:
      shownOnce_ = true;
      fitFrame();
      break;
    case QEvent::Move:
    case QEvent::WindowActivate:
    case QEvent::UpdateRequest:
      fitFrame();
      break;
    default:
      break;
  }
  return handled;
}

GroupFrame::GroupFrame(const QString& title, QWidget* parent) : QGroupBox(title, parent), inner_(new Area(this)) {
  ensurePolished();
}

void GroupFrame::resizeEvent(QResizeEvent* e) {
  QGroupBox::resizeEvent(e);
  layoutInner();
}

void GroupFrame::layoutInner() { inner_->setGeometry(contentsRect()); }

TabStrip::TabStrip(QWidget* parent) : QWidget(parent), bar_(new QTabBar(this)), inner_(new Area(this)) {
  bar_->setExpanding(false);
  bar_->setUsesScrollButtons(true);
  // An empty bar has no height yet; measure it with a tab in it.
  bar_->addTab(QStringLiteral("Tileset 1"));
  barHeight_ = bar_->sizeHint().height();
  bar_->removeTab(0);
}

void TabStrip::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  layoutInner();
}

void TabStrip::layoutInner() {
  bar_->setGeometry(0, 0, width(), barHeight_);
  inner_->setGeometry(0, barHeight_, width(), std::max(0, height() - barHeight_));
}

void ListBox::mousePressEvent(QMouseEvent* e) {
  QListWidgetItem* hit = itemAt(e->position().toPoint());
  const bool wasSelected = hit && hit->isSelected();
  QListWidget::mousePressEvent(e);
  if (wasSelected && e->button() == Qt::LeftButton && onReselect) onReselect();
}

}  // namespace vorlane::platform::qt
