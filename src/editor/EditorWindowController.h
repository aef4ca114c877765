#pragma once

#include "editor/AnnotationCanvasDelegate.h"
#include "editor/TextEntryField.h"
#include "editor/Tool.h"

#include <QColor>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QSizeF>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class AnnotationCanvasView;
class ColorWell;
class OverflowBar;
class QLabel;
class QWidgetAction;
class QPushButton;
class QSlider;
class QToolButton;
class QWidget;

// One open editor: its window, canvas, toolbar and action bar. Several can be open at once;
// being in open() is what keeps one alive, until its window closes.
class EditorWindowController : public QObject, public AnnotationCanvasDelegate {
public:
    static constexpr const char* windowTitle = "Pictavo Editor";

    // Opens a new editor on `image` in front of everything else.
    static EditorWindowController* present(const QImage& image);
    static const std::vector<std::unique_ptr<EditorWindowController>>& open();
    // Closes every editor without asking; at quit, so that no window outlives the application.
    static void closeAll();

    // `screenArea` is the usable area of the screen the editor opens on, if there is one.
    EditorWindowController(const QImage& image, std::optional<QSizeF> screenArea);
    ~EditorWindowController() override;

    QWidget* window() const { return window_; }
    AnnotationCanvasView* canvas() const { return canvas_; }
    QToolButton* toolButton(Tool tool) const { return toolButtons_.at(tool); }
    QToolButton* undoButton() const { return undoButton_; }
    QToolButton* redoButton() const { return redoButton_; }
    QSlider* widthSlider() const { return widthSlider_; }
    double widthSliderValue() const;
    ColorWell* colorWell() const { return colorWell_; }
    QWidget* cropBar() const { return cropBar_; }
    // The output buttons by title: "Copy", "Save", "Pin", "Save to Drive", "Upload & Share",
    // "Done".
    QPushButton* actionButton(const QString& title) const { return actionButtons_.at(title); }
    TextEntryField* textOverlay() const { return textOverlay_; }
    bool isSelected(Tool tool) const;

    void selectTool(Tool tool);
    void toolTapped(int tag);
    void colorChanged(const QColor& color);
    void widthChanged(double value);
    void undoTapped();
    void redoTapped();
    void applyCropTapped();
    void cancelCropTapped();
    void copyTapped();
    void saveTapped();
    void pinTapped();
    void driveTapped();
    void shareTapped();
    void doneTapped();

    void canvasDidBeginTextEditing(const AnnotationRef& annotation,
                                   const QRectF& viewRect) override;
    void canvasDidChange(AnnotationCanvasView& canvas) override;

private:
    void buildUI(QSizeF canvasSize);
    QWidget* buildToolbar();
    QWidget* buildActionBar();
    QToolButton* iconButton(const QString& symbol, const QString& toolTip);
    QLabel* sizeLabel() const;
    QSlider* sizeSlider() const;
    QWidgetAction* sizeMenuEntry(QObject* parent) const;
    QPushButton* textButton(const QString& title, bool filled);
    void refreshUndoButtons();
    void refreshToolButton(Tool tool, bool selected);
    void commitText();
    void returnPressed();
    std::optional<QImage> render();
    void windowWillClose();

    QWidget* window_ = nullptr;
    AnnotationCanvasView* canvas_ = nullptr;
    std::map<Tool, QToolButton*> toolButtons_;
    ColorWell* colorWell_ = nullptr;
    QSlider* widthSlider_ = nullptr;
    QToolButton* undoButton_ = nullptr;
    QToolButton* redoButton_ = nullptr;
    QWidget* cropBar_ = nullptr;
    OverflowBar* actionBar_ = nullptr;
    std::map<QString, QPushButton*> actionButtons_;
    QPointer<TextEntryField> textOverlay_;
    AnnotationRef editingAnnotation_;
};
