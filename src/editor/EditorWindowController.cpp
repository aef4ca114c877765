/*
 * Builds one editor: a toolbar of tools, colour, size and undo, the annotation canvas on a dark
 * container, and an action bar of crop and output buttons. A process-wide list owns every open
 * controller. present creates a controller, sizes and centres its window and adds it to the list,
 * and the window's close handler later takes it out and deletes it. The controller is the canvas's
 * delegate: canvas changes refresh the undo buttons, and a text edit places a TextEntryField over
 * the canvas until commitText hands the typed words back. Buttons, shortcuts and the slider all
 * route into canvas setters.
 */
#include "editor/EditorWindowController.h"

#include "editor/AnnotationCanvasView.h"
#include "editor/ColorWell.h"
#include "editor/EditorWindowSizing.h"
#include "shared/ImageSpace.h"
#include "editor/OverflowBar.h"
#include "editor/TextEntryField.h"
#include "editor/TextRun.h"
#include "platform/IconRegistry.h"
#include "platform/Screens.h"
#include "platform/SystemFont.h"
#include "platform/SystemPalette.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidgetAction>
#include <algorithm>

namespace {

// Each OverflowBar is built at this height, and two of them make the 112 that kEditorBarsHeight
// adds for both bars.
constexpr int kBarHeight = 56;
// The slider value is the width times this, so a value of 650 means a 6.5-pixel stroke.
constexpr int kSliderSteps = 100; // per pixel of stroke width

// Never destroyed with the other statics: an editor must not outlive the application object, so
// the list is emptied at quit (closeAll) and otherwise left alone when the process ends.
std::vector<std::unique_ptr<EditorWindowController>>& openList() {
    static auto* list = new std::vector<std::unique_ptr<EditorWindowController>>;
    return *list;
}

// The editor's top-level window; tells its controller when it closes.
class EditorWindow : public QWidget {
public:
    explicit EditorWindow(std::function<void()> onClose) : onClose_(std::move(onClose)) {}

protected:
    // The base handler runs first, and the controller is told only if the close was accepted.
    // std::exchange empties onClose_ before the call, so a later close event cannot reach a
    // controller that has already been scheduled for deletion.
    void closeEvent(QCloseEvent* event) override {
        QWidget::closeEvent(event);
        if (event->isAccepted() && onClose_) {
            std::exchange(onClose_, nullptr)();
        }
    }

private:
    std::function<void()> onClose_;
};

// symbol names an icon for IconRegistry; toolTip is untranslated text that is passed through tr.
struct ToolButtonSpec {
    Tool tool;
    const char* symbol;
    const char* toolTip;
};

// Order matters twice: buildToolbar gives earlier entries higher drop ranks, and refreshToolButton
// finds a spec by the tool's numeric value, so each entry must sit at the index equal to its Tool
// value.
constexpr ToolButtonSpec kToolButtons[] = {
    {Tool::select, "cursorarrow", "Select / Move"},
    {Tool::arrow, "arrow.up.right", "Arrow"},
    {Tool::rectangle, "rectangle", "Rectangle"},
    {Tool::ellipse, "circle", "Ellipse"},
    {Tool::line, "line.diagonal", "Line"},
    {Tool::pen, "pencil.tip", "Pen"},
    {Tool::highlighter, "highlighter", "Highlighter"},
    {Tool::text, "textformat", "Text"},
    {Tool::blur, "drop.halffull", "Blur / Pixelate"},
    {Tool::step, "number.circle", "Numbered step"},
    {Tool::check, "checkmark", "Checkmark"},
    {Tool::crop, "crop", "Crop"},
};

// This accent fills the primary action buttons and tints the selected tool.
QColor accentColor(const QWidget* widget) {
    return widget->palette().color(QPalette::Highlight);
}

// The usable area of the main screen (the one with the active window, else the primary), in
// Qt's coordinates.
std::optional<QRectF> mainScreenArea() {
    // When there is no main screen, present skips centring and editorCanvasSize falls back to its
    // default area.
    if (const std::optional<ScreenInfo> main = Screens::main()) {
        return Screens::toQt(main->visibleFrame);
    }
    return std::nullopt;
}

} // namespace

const std::vector<std::unique_ptr<EditorWindowController>>& EditorWindowController::open() {
    return openList();
}

void EditorWindowController::closeAll() {
    // Taken out first: destroying an editor closes its window, which looks for it in the list.
    std::vector<std::unique_ptr<EditorWindowController>> closing;
    // The controllers are destroyed when `closing` goes out of scope at the end of this function.
    closing.swap(openList());
}

EditorWindowController* EditorWindowController::present(const QImage& image) {
    // A missing area still produces an editor; only the canvas sizing default and the centring
    // depend on it.
    const std::optional<QRectF> area = mainScreenArea();
    auto controller = std::make_unique<EditorWindowController>(
        image, area ? std::optional<QSizeF>(area->size()) : std::nullopt);
    if (area) {
        QWidget* window = controller->window_;
        // The window's centre is placed on the area's centre: a 1000 × 700 window in a 1440 × 900
        // area at the origin moves to (220, 100).
        window->move(area->center().toPoint() - QPoint(window->width() / 2, window->height() / 2));
    }
    EditorWindowController* editor = controller.get();
    // The controller is listed before the window is shown, so any close from then on finds it and
    // removes it.
    openList().push_back(std::move(controller));
    editor->window_->show();
    editor->window_->raise();
    editor->window_->activateWindow();
    return editor;
}

EditorWindowController::EditorWindowController(const QImage& image,
                                               std::optional<QSizeF> screenArea) {
    // The callback captures this, which is sound only because the destructor deletes the window,
    // and the callback with it, first.
    window_ = new EditorWindow([this] { windowWillClose(); });
    window_->setWindowTitle(QString::fromLatin1(windowTitle));
    // Closing therefore only hides the window; it is deleted solely by the destructor below, after
    // windowWillClose has scheduled the controller's deletion.
    window_->setAttribute(Qt::WA_DeleteOnClose, false);
    // The canvas has no parent until buildUI puts it into the container's layout, which reparents
    // it under the window.
    canvas_ = new AnnotationCanvasView(image);
    canvas_->setDelegate(this);
    const QSizeF canvasSize = editorCanvasSize(canvas_->imagePixelSize(), screenArea);
    buildUI(canvasSize);
    // Rounding up keeps the canvas from getting less than its computed size; the window adds 112
    // for the two bars.
    window_->resize(qCeil(canvasSize.width()), qCeil(canvasSize.height() + kEditorBarsHeight));
    // This must follow buildUI, since selectTool styles the tool buttons and shows or hides the
    // crop bar, which do not exist before it.
    selectTool(Tool::arrow);
    refreshUndoButtons();
}

EditorWindowController::~EditorWindowController() {
    // The canvas lives inside the window, so it is detached first; otherwise it could call back
    // into a controller that is part-way through being destroyed.
    canvas_->setDelegate(nullptr);
    delete window_;
}

void EditorWindowController::buildUI(QSizeF canvasSize) {
    auto* root = new QVBoxLayout(window_);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    // The toolbar goes on top and the action bar at the bottom. The canvas container, with stretch
    // factor 1, takes any spare height.
    root->addWidget(buildToolbar());

    auto* container = new QWidget(window_);
    container->setAutoFillBackground(true);
    QPalette dark = container->palette();
    dark.setColor(QPalette::Window, QColor::fromRgbF(0.12f, 0.12f, 0.12f));
    container->setPalette(dark);
    // This minimum keeps the window from shrinking below the size it opened with.
    container->setMinimumSize(qCeil(canvasSize.width()), qCeil(canvasSize.height()));
    auto* fill = new QVBoxLayout(container);
    fill->setContentsMargins(0, 0, 0, 0);
    fill->addWidget(canvas_);
    root->addWidget(container, 1);

    root->addWidget(buildActionBar());

    // Ctrl+Z and Ctrl+Shift+Z as in every editor; the buttons themselves carry no key.
    auto* undo = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z), window_);
    // The shortcuts are parented to the window, so they fire only while this editor's window is
    // active.
    connect(undo, &QShortcut::activated, this, &EditorWindowController::undoTapped);
    auto* redo = new QShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), window_);
    connect(redo, &QShortcut::activated, this, &EditorWindowController::redoTapped);
    // Copy and Save as every editor has them; inside the text field its own Ctrl+C copies the
    // selected words instead (the field claims the key first).
    auto* copy = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_C), window_);
    connect(copy, &QShortcut::activated, this, &EditorWindowController::copyTapped);
    auto* save = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_S), window_);
    connect(save, &QShortcut::activated, this, &EditorWindowController::saveTapped);
    // Return on the main keyboard and Enter on the keypad do the same thing.
    for (int key : {Qt::Key_Return, Qt::Key_Enter}) {
        auto* enter = new QShortcut(QKeySequence(key), window_);
        connect(enter, &QShortcut::activated, this, &EditorWindowController::returnPressed);
    }
}

QToolButton* EditorWindowController::iconButton(const QString& symbol, const QString& toolTip) {
    auto* button = new QToolButton;
    button->setIcon(IconRegistry::icon(symbol, button->palette().color(QPalette::ButtonText)));
    button->setIconSize(QSize(18, 18));
    button->setToolTip(toolTip);
    button->setAccessibleName(toolTip);
    button->setAutoRaise(true);
    button->setFixedSize(34, 28);
    // The button never takes keyboard focus, so clicking it leaves focus where it was, for example
    // in an open text field.
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

QWidget* EditorWindowController::buildToolbar() {
    auto* toolbar = new OverflowBar(kBarHeight, window_);
    // Least needed first into the overflow menu when the window is narrow: the size, redo,
    // undo and colour (all with keys or a menu entry), then the tools from the right.
    for (std::size_t i = 0; i < std::size(kToolButtons); ++i) {
        const ToolButtonSpec& spec = kToolButtons[i];
        QToolButton* button = iconButton(QString::fromLatin1(spec.symbol), tr(spec.toolTip));
        const int tag = static_cast<int>(spec.tool);
        button->setProperty("tag", tag);
        // The tag goes through toolTapped, which ignores any value toolFromRaw does not map.
        connect(button, &QToolButton::clicked, this, [this, tag] { toolTapped(tag); });
        toolButtons_[spec.tool] = button;
        // The drop rank is 10 plus the count of entries from here to the end: crop, the last of
        // 12, gets 11 and select gets 22, so tools leave from the right. All tools stay above
        // colour (4), undo (3), redo (2) and size (1).
        toolbar->addItem(button, OverflowBar::Side::left, 2, 10 + int(std::size(kToolButtons) - i));
    }

    colorWell_ = new ColorWell(SystemPalette::color(SystemColor::red));
    connect(colorWell_, &ColorWell::colorChanged, this, &EditorWindowController::colorChanged);
    toolbar->addItem(colorWell_, OverflowBar::Side::right, 8, 4);

    widthSlider_ = sizeSlider();
    connect(widthSlider_, &QSlider::valueChanged, this,
            [this](int steps) { widthChanged(double(steps) / kSliderSteps); });
    auto* sizeGroup = new QWidget;
    auto* sizeRow = new QHBoxLayout(sizeGroup);
    sizeRow->setContentsMargins(0, 0, 0, 0);
    sizeRow->setSpacing(8);
    sizeRow->addWidget(sizeLabel());
    sizeRow->addWidget(widthSlider_);
    // This must come after widthSlider_ exists, because sizeMenuEntry links its twin slider to it.
    toolbar->addItem(sizeGroup, OverflowBar::Side::right, 8, 1, sizeMenuEntry(toolbar));

    undoButton_ = iconButton(QStringLiteral("arrow.uturn.backward"), tr("Undo (Ctrl+Z)"));
    connect(undoButton_, &QToolButton::clicked, this, &EditorWindowController::undoTapped);
    toolbar->addItem(undoButton_, OverflowBar::Side::right, 8, 3);
    redoButton_ = iconButton(QStringLiteral("arrow.uturn.forward"), tr("Redo (Ctrl+Shift+Z)"));
    connect(redoButton_, &QToolButton::clicked, this, &EditorWindowController::redoTapped);
    toolbar->addItem(redoButton_, OverflowBar::Side::right, 8, 2);
    return toolbar;
}

// A new label is made on each call, because the toolbar group and the overflow menu entry each
// need their own.
QLabel* EditorWindowController::sizeLabel() const {
    auto* label = new QLabel(tr("Size"));
    label->setFont(SystemFont::font(11));
    label->setForegroundRole(QPalette::PlaceholderText);
    return label;
}

QSlider* EditorWindowController::sizeSlider() const {
    auto* slider = new QSlider(Qt::Horizontal);
    // QSlider counts in whole steps: a hundred of them per pixel make the width continuous.
    slider->setRange(1 * kSliderSteps, 30 * kSliderSteps);
    // The range 100 to 3000 is 1 to 30 pixels, and the slider starts at 6 pixels. Arrow keys move
    // it 0.25 pixels and page steps move it 3 pixels.
    slider->setValue(6 * kSliderSteps);
    slider->setSingleStep(kSliderSteps / 4);
    slider->setPageStep(kSliderSteps * 3);
    slider->setFixedWidth(90);
    slider->setFocusPolicy(Qt::NoFocus);
    slider->setAccessibleName(tr("Size"));
    return slider;
}

// The size slider's entry in the overflow menu: a second slider that moves with the first.
QWidgetAction* EditorWindowController::sizeMenuEntry(QObject* parent) const {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(12, 4, 12, 4);
    layout->setSpacing(8);
    QSlider* twin = sizeSlider();
    layout->addWidget(sizeLabel());
    layout->addWidget(twin);
    // The two-way link does not loop, because QSlider::setValue emits valueChanged only when the
    // value actually changes.
    connect(twin, &QSlider::valueChanged, widthSlider_, &QSlider::setValue);
    connect(widthSlider_, &QSlider::valueChanged, twin, &QSlider::setValue);
    auto* entry = new QWidgetAction(parent);
    entry->setDefaultWidget(row);
    return entry;
}

QPushButton* EditorWindowController::textButton(const QString& title, bool filled) {
    auto* button = new QPushButton(title);
    button->setMinimumHeight(32);
    button->setFocusPolicy(Qt::NoFocus);
    // The filled style uses the accent with white text, and a lighter accent (150 %) when the
    // button is disabled; unfilled buttons keep the platform look.
    if (filled) {
        const QColor accent = accentColor(window_);
        button->setStyleSheet(
            QStringLiteral(
                "QPushButton { background: %1; color: white; border: none; border-radius: 6px;"
                " padding: 4px 14px; }"
                " QPushButton:disabled { background: %2; color: #eeeeee; }")
                .arg(accent.name(), accent.lighter(150).name()));
    }
    return button;
}

QWidget* EditorWindowController::buildActionBar() {
    actionBar_ = new OverflowBar(kBarHeight, window_);

    cropBar_ = new QWidget;
    auto* cropRow = new QHBoxLayout(cropBar_);
    cropRow->setContentsMargins(0, 0, 0, 0);
    cropRow->setSpacing(8);
    QPushButton* apply = textButton(tr("Apply Crop"), true);
    connect(apply, &QPushButton::clicked, this, &EditorWindowController::applyCropTapped);
    QPushButton* cancel = textButton(tr("Cancel"), false);
    connect(cancel, &QPushButton::clicked, this, &EditorWindowController::cancelCropTapped);
    cropRow->addWidget(apply);
    cropRow->addWidget(cancel);
    // The crop buttons share the map with the output buttons, under untranslated titles.
    actionButtons_["Apply Crop"] = apply;
    actionButtons_["Cancel"] = cancel;
    // Needed to finish a crop: never in the overflow menu.
    actionBar_->addItem(cropBar_, OverflowBar::Side::left, 0, OverflowBar::kKeep);
    // The crop bar stays hidden until selectTool picks the crop tool. Its kKeep rank means it
    // never drops into the overflow menu.
    actionBar_->setItemShown(cropBar_, false);

    // The drop rank: when the window is narrow, Done goes into the overflow menu first (the
    // window's close button does the same), Upload & Share last.
    const std::tuple<const char*, bool, int> outputs[] = {
        {"Copy", false, 4},          {"Save", false, 5},          {"Pin", false, 3},
        {"Save to Drive", false, 2}, {"Upload & Share", true, 6}, {"Done", false, 1}};
    // A lower rank drops first: Done (1), then Save to Drive (2), Pin (3), Copy (4), Save (5) and
    // Upload & Share (6). Only Upload & Share is filled.
    for (const auto& [title, filled, dropRank] : outputs) {
        // "&" marks a mnemonic in Qt button texts; "&&" shows the character itself.
        QPushButton* button =
            textButton(tr(title).replace(QLatin1Char('&'), QLatin1String("&&")), filled);
        // The map key stays the untranslated title, whatever text the button shows.
        actionButtons_[QString::fromLatin1(title)] = button;
        actionBar_->addItem(button, OverflowBar::Side::right, 8, dropRank);
    }
    const std::pair<const char*, void (EditorWindowController::*)()> handlers[] = {
        {"Copy", &EditorWindowController::copyTapped},
        {"Save", &EditorWindowController::saveTapped},
        {"Pin", &EditorWindowController::pinTapped},
        {"Save to Drive", &EditorWindowController::driveTapped},
        {"Upload & Share", &EditorWindowController::shareTapped},
        {"Done", &EditorWindowController::doneTapped}};
    // Each title must match one in outputs, since std::map::operator[] would otherwise insert a
    // null button and connect to it.
    for (const auto& [title, handler] : handlers) {
        connect(actionButtons_[QString::fromLatin1(title)], &QPushButton::clicked, this, handler);
    }
    actionButtons_["Copy"]->setToolTip(tr("Copy (Ctrl+C)"));
    actionButtons_["Save"]->setToolTip(tr("Save (Ctrl+S)"));
    return actionBar_;
}

bool EditorWindowController::isSelected(Tool tool) const {
    // at() throws for a tool that has no button. The property is the one refreshToolButton sets.
    return toolButtons_.at(tool)->property("selected").toBool();
}

void EditorWindowController::refreshToolButton(Tool tool, bool selected) {
    QToolButton* button = toolButtons_.at(tool);
    button->setProperty("selected", selected);
    const QColor accent = accentColor(button);
    // The spec is looked up by the tool's numeric value, which relies on kToolButtons being in
    // Tool order.
    const auto& spec = kToolButtons[static_cast<int>(tool)];
    button->setIcon(IconRegistry::bundledIcon(
        QString::fromLatin1(spec.symbol),
        selected ? accent : button->palette().color(QPalette::ButtonText)));
    if (selected) {
        QColor tint = accent;
        // At 15 % alpha the tint becomes, for example, rgba(r, g, b, 0.15) in the style sheet
        // behind the accent-coloured icon.
        tint.setAlphaF(0.15f);
        button->setStyleSheet(QStringLiteral("QToolButton { background: rgba(%1, %2, %3, %4);"
                                             " border: none; border-radius: 6px; }")
                                  .arg(tint.red())
                                  .arg(tint.green())
                                  .arg(tint.blue())
                                  .arg(tint.alphaF()));
    } else {
        button->setStyleSheet(QStringLiteral("QToolButton { border-radius: 6px; }"));
    }
}

void EditorWindowController::selectTool(Tool tool) {
    canvas_->setTool(tool);
    for (const auto& [each, button] : toolButtons_) {
        refreshToolButton(each, each == tool);
    }
    // The crop bar is shown only while the crop tool is selected, so every tool change also hides
    // or shows it.
    actionBar_->setItemShown(cropBar_, tool == Tool::crop);
}

void EditorWindowController::toolTapped(int tag) {
    if (const std::optional<Tool> tool = toolFromRaw(tag)) {
        selectTool(*tool);
    }
}

void EditorWindowController::colorChanged(const QColor& color) {
    canvas_->setStrokeColor(color);
}

double EditorWindowController::widthSliderValue() const {
    return double(widthSlider_->value()) / kSliderSteps;
}

void EditorWindowController::widthChanged(double value) {
    canvas_->setStrokeWidth(value);
    // Text size follows the stroke width six to one: a 6-pixel stroke gives 36-point text.
    canvas_->setTextFontSize(6 * value);
}

void EditorWindowController::undoTapped() {
    canvas_->undo();
    refreshUndoButtons();
}

void EditorWindowController::redoTapped() {
    canvas_->redo();
    refreshUndoButtons();
}

void EditorWindowController::applyCropTapped() {
    canvas_->applyCrop();
    // Selecting the arrow afterwards also hides the crop bar.
    selectTool(Tool::arrow);
}

void EditorWindowController::cancelCropTapped() {
    // Only the crop rectangle is cleared; the crop tool stays selected and its bar stays visible.
    canvas_->setCropRect(std::nullopt);
}

void EditorWindowController::doneTapped() {
    // close() goes through EditorWindow::closeEvent, so Done removes the controller just as the
    // window's own close button does.
    window_->close();
}

void EditorWindowController::returnPressed() {
    // Return has one meaning at a time: finish typing, else apply a crop, else share. click()
    // sends the share through the button's own handler, and only while the button is enabled.
    if (textOverlay_) {
        commitText();
    } else if (canvas_->tool() == Tool::crop) {
        applyCropTapped();
    } else if (QPushButton* share = actionButtons_["Upload & Share"]; share->isEnabled()) {
        share->click();
    }
}

void EditorWindowController::refreshUndoButtons() {
    // Each button is enabled only while the canvas has history in that direction.
    undoButton_->setEnabled(canvas_->undoDepth() > 0);
    redoButton_->setEnabled(canvas_->redoDepth() > 0);
}

void EditorWindowController::canvasDidChange(AnnotationCanvasView&) {
    refreshUndoButtons();
}

void EditorWindowController::canvasDidBeginTextEditing(const AnnotationRef& annotation,
                                                       const QRectF& viewRect) {
    if (textOverlay_) {
        // Finishing the open field first keeps its words and makes room for the new one.
        commitText(); // one field at a time
    }
    editingAnnotation_ = annotation;
    auto* field = new TextEntryField(canvas_, [this] { commitText(); });
    // The words at the size and place the mark will have, so that nothing moves when typing ends.
    field->setFont(TextRun::markFont(annotation->fontSize * canvas_->fit().scale()));
    // The font is scaled from image units to view units: a 36-point mark at a fit scale of 0.5 is
    // typed at 18.
    QPalette colours = field->palette();
    colours.setColor(QPalette::Text, annotation->color);
    colours.setColor(QPalette::Base, QColor::fromRgbF(0, 0, 0, 0.25f));
    field->setPalette(colours);
    const QRectF raster = ImageSpace::toRaster(viewRect, canvas_->height());
    // viewRect is y-up, and the field is placed in the widget's y-down space at the mark's
    // lower-left corner. On a canvas 600 high, viewRect (100, 50, 200, 40) becomes (100, 510, 200,
    // 40), so the field is anchored at (100, 550) with a width of 200.
    field->anchor(QPoint(qRound(raster.left()), qRound(raster.bottom())), qRound(viewRect.width()));
    field->show();
    field->setFocus(Qt::OtherFocusReason);
    // As a QPointer, textOverlay_ turns null if the field is destroyed some other way.
    textOverlay_ = field;
}

void EditorWindowController::commitText() {
    if (!textOverlay_ || !editingAnnotation_) {
        return;
    }
    TextEntryField* field = textOverlay_;
    AnnotationRef annotation = std::move(editingAnnotation_);
    // Both members are cleared before the field is touched, so a commitText reached again while
    // this one runs returns at the guard above.
    textOverlay_.clear();
    editingAnnotation_.reset();
    field->detach();
    const QString typed = field->textAsShown(); // the mark looks as the field did
    field->hide();
    field->deleteLater(); // it may be the widget whose event got us here
    // The canvas receives the annotation and the typed text only after the field is gone, and the
    // undo buttons then reflect whatever history this added.
    canvas_->finishText(annotation, typed);
    refreshUndoButtons();
}

void EditorWindowController::windowWillClose() {
    // Text still being typed is committed before the controller goes, so it is not lost.
    commitText();
    auto& list = openList();
    const auto it =
        std::find_if(list.begin(), list.end(), [this](const auto& c) { return c.get() == this; });
    // The controller is not found when closeAll has already emptied the list.
    if (it == list.end()) {
        return;
    }
    // Released once the close event is over: the window is still inside its own handler.
    it->release()->deleteLater();
    // release() comes before erase(), so erasing removes only an empty pointer instead of
    // destroying the controller at once.
    list.erase(it);
}
