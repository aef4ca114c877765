/*
 * Renders small Qt widget scenes (menus, dialogs, code, paragraphs, tables, forms, lists, banners
 * with tabs and chips) under varied themes, languages, pixel sizes, fonts and accent colors,
 * grabbing each as an RGB32 image with the text lines it shows and the texts drawn in white on an
 * accent fill. makeTextSamples sets the Fusion style, then for each sample sets the application
 * font and palette from a Look before calling the kind's maker. It restores the font and palette
 * afterwards. writeTextSample stores a sample as a PNG, a .txt and an optional .accent.txt under
 * its name, and readTextSamples loads such a folder back, taking the kind from the name's prefix
 * before the first dash.
 */
#include "ScreenTextSamples.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QStyleFactory>
#include <QTabBar>
#include <QTableWidget>
#include <QTextStream>
#include <QVBoxLayout>
#include <functional>
#include <memory>

namespace {

// One combination of theme, language, pixel size, fonts, accent and content variant;
// makeTextSamples fills it and every maker reads it, picking its content by variant modulo the
// size of its own table.
struct Look {
    bool dark = false;
    bool spanish = false;
    int pixelSize = 13;
    QString family;
    QString monoFamily;
    QColor accent;
    int variant = 0;

    // Builds the name suffix from theme, language, pixel size, the lowercase family without
    // spaces, and variant; e.g. dark, Spanish, 14 px, family "Ab Cd", variant 3 gives
    // "dark-es-14px-abcd-v3". The mono family and the accent are not part of it.
    QString tag() const {
        QString familyTag = family.toLower().remove(' ');
        return QStringLiteral("%1-%2-%3px-%4-v%5")
            .arg(dark ? "dark" : "light", spanish ? "es" : "en")
            .arg(pixelSize)
            .arg(familyTag)
            .arg(variant);
    }
    // Picks the English or the Spanish text.
    QString t(const char* english, const char* spanish) const {
        // this-> is needed because the parameter named spanish hides the member.
        return QString::fromUtf8(this->spanish ? spanish : english);
    }
};

// Accent fills that desktops and applications put white text on.
const char* const accents[] = {"#3584e4", "#1c71d8", "#308cc6", "#e01b24", "#26a269", "#9141ac",
                               "#c64600", "#2190a4", "#613583", "#a51d2d", "#0b6e4f", "#d56199"};

// Starts from the style's standard palette; the dark look replaces the window, base, text, button
// and bevel roles and the disabled text colors, while both looks use the accent as Highlight with
// white HighlightedText, so selected rows and the active menu item show white text on the accent.
QPalette paletteFor(const Look& look) {
    QPalette palette = QApplication::style()->standardPalette();
    if (look.dark) {
        const QColor window("#2b2b2b"), base("#1d1d1d"), text("#e6e6e6"), button("#3a3a3a");
        palette.setColor(QPalette::Window, window);
        palette.setColor(QPalette::WindowText, text);
        palette.setColor(QPalette::Base, base);
        palette.setColor(QPalette::AlternateBase, QColor("#252525"));
        palette.setColor(QPalette::Text, text);
        palette.setColor(QPalette::Button, button);
        palette.setColor(QPalette::ButtonText, text);
        palette.setColor(QPalette::Light, QColor("#4a4a4a"));
        palette.setColor(QPalette::Midlight, QColor("#404040"));
        palette.setColor(QPalette::Mid, QColor("#303030"));
        palette.setColor(QPalette::Dark, QColor("#191919"));
        palette.setColor(QPalette::Shadow, QColor("#0a0a0a"));
        // Disabled texts get their own grey in the dark look; the disabled last menu item is drawn
        // with these.
        palette.setColor(QPalette::Disabled, QPalette::Text, QColor("#808080"));
        palette.setColor(QPalette::Disabled, QPalette::WindowText, QColor("#808080"));
        palette.setColor(QPalette::Disabled, QPalette::ButtonText, QColor("#808080"));
    }
    palette.setColor(QPalette::Highlight, look.accent);
    palette.setColor(QPalette::HighlightedText, Qt::white);
    return palette;
}

// Style sheet for white text on a borderless rounded fill; padding is passed as CSS text, e.g.
// "5px 14px", and radius 4 gives "border-radius: 4px".
QString accentStyle(const QColor& accent, int radius, const QString& padding) {
    return QStringLiteral("background-color: %1; color: white; border: none; border-radius: %2px; "
                          "padding: %3;")
        .arg(accent.name())
        .arg(radius)
        .arg(padding);
}

// Sizes the widget to its layout, shows it and lets pending events run before the grab, so layout
// and style are applied; the RGB32 conversion gives every sample the same format without alpha.
// Hiding afterwards keeps finished samples off screen.
QImage shot(QWidget& widget) {
    widget.adjustSize();
    widget.show();
    QApplication::processEvents();
    QImage image = widget.grab().toImage().convertToFormat(QImage::Format_RGB32);
    widget.hide();
    return image;
}

// ---- menus ------------------------------------------------------------------------------

TextSample menuSample(const Look& look) {
    struct Item {
        const char* en;
        const char* es;
        const char* keys; // shortcut column, empty for none
    };
    static const std::vector<std::vector<Item>> menus = {
        {{"New Window", "Nueva ventana", "Ctrl+N"},
         {"Open…", "Abrir…", "Ctrl+O"},
         {"Open Recent", "Abrir recientes", ""},
         {"Save", "Guardar", "Ctrl+S"},
         {"Save As…", "Guardar como…", "Ctrl+Shift+S"},
         {"Print…", "Imprimir…", "Ctrl+P"},
         {"Close Tab", "Cerrar pestaña", "Ctrl+W"},
         {"Quit", "Salir", "Ctrl+Q"}},
        {{"Undo Typing", "Deshacer escritura", "Ctrl+Z"},
         {"Redo", "Rehacer", "Ctrl+Shift+Z"},
         {"Cut", "Cortar", "Ctrl+X"},
         {"Copy", "Copiar", "Ctrl+C"},
         {"Paste", "Pegar", "Ctrl+V"},
         {"Select All", "Seleccionar todo", "Ctrl+A"},
         {"Find and Replace…", "Buscar y reemplazar…", "Ctrl+H"},
         {"Preferences", "Preferencias", ""}},
        {{"Zoom In", "Ampliar", "Ctrl++"},
         {"Zoom Out", "Reducir", "Ctrl+-"},
         {"Actual Size", "Tamaño real", "Ctrl+0"},
         {"Full Screen", "Pantalla completa", "F11"},
         {"Show Sidebar", "Mostrar barra lateral", "F9"},
         {"Show Status Bar", "Mostrar barra de estado", ""},
         {"Page Style", "Estilo de página", ""},
         {"Character Encoding", "Codificación de caracteres", ""}},
    };
    // The variant picks one of three menus, so variant 3 shows the same menu as variant 0.
    const auto& items = menus[look.variant % menus.size()];
    TextSample sample;
    sample.kind = "menu";
    auto menu = std::make_unique<QMenu>();
    QAction* active = nullptr;
    for (size_t i = 0; i < items.size(); ++i) {
        const QString label = look.t(items[i].en, items[i].es);
        const QString keys = QString::fromUtf8(items[i].keys);
        // A tab before the shortcut makes QMenu draw it in its shortcut column; the recorded line
        // joins label and shortcut with a space instead.
        QAction* action = menu->addAction(keys.isEmpty() ? label : label + '\t' + keys);
        sample.lines << (keys.isEmpty() ? label : label + ' ' + keys);
        // Separators follow the third and sixth items; they carry no text, so nothing is added to
        // lines.
        if (i == 2 || i == 5) {
            menu->addSeparator();
        }
        // The last item is disabled, so each menu has one line of greyed text.
        if (i == items.size() - 1) {
            action->setEnabled(false);
        }
        // The highlighted item is at index 1 + variant % 3, e.g. variant 2 highlights the fourth
        // item; its label and shortcut are drawn in HighlightedText on the accent, so both go to
        // accentTexts.
        if (int(i) == 1 + look.variant % 3) {
            active = action;
            sample.accentTexts << label;
            if (!keys.isEmpty()) {
                sample.accentTexts << keys;
            }
        }
    }
    // Unlike shot, the menu is shown before its active action is set, and events run after that,
    // so the grab includes the highlighted item.
    menu->adjustSize();
    menu->show();
    menu->setActiveAction(active);
    QApplication::processEvents();
    sample.image = menu->grab().toImage().convertToFormat(QImage::Format_RGB32);
    menu->hide();
    return sample;
}

// ---- dialogs ----------------------------------------------------------------------------

TextSample dialogSample(const Look& look) {
    // A dialog's title, message and buttons in both languages; destructive gives the last button a
    // fixed red fill instead of the accent.
    struct Dialog {
        const char* titleEn;
        const char* titleEs;
        const char* messageEn;
        const char* messageEs;
        std::vector<std::pair<const char*, const char*>> buttons; // left to right
        bool destructive;
    };
    static const std::vector<Dialog> dialogs = {
        {"Save changes before closing?",
         "¿Guardar los cambios antes de cerrar?",
         "If you don't save, changes made to \"Quarterly Report\" in the last 5 minutes will be "
         "lost permanently.",
         "Si no guarda, los cambios hechos en \"Informe trimestral\" en los últimos 5 minutos se "
         "perderán para siempre.",
         {{"Close without Saving", "Cerrar sin guardar"},
          {"Cancel", "Cancelar"},
          {"Save", "Guardar"}},
         false},
        {"Delete 3 selected files?",
         "¿Eliminar 3 archivos seleccionados?",
         "The files will be removed from this computer. This action cannot be undone.",
         "Los archivos se borrarán de este equipo. Esta acción no se puede deshacer.",
         {{"Cancel", "Cancelar"}, {"Delete", "Eliminar"}},
         true},
        {"Software Update",
         "Actualización de software",
         "Version 2.4.1 is available. You have version 2.3.8. The download is 48 MB.",
         "La versión 2.4.1 está disponible. Usted tiene la versión 2.3.8. La descarga ocupa 48 MB.",
         {{"Skip This Version", "Omitir esta versión"},
          {"Remind Me Later", "Recordar más tarde"},
          {"Install Update", "Instalar"}},
         false},
        {"Connection lost",
         "Se perdió la conexión",
         "The server at files.example.org stopped responding. Check your network and try again.",
         "El servidor files.example.org dejó de responder. Compruebe la red e inténtelo de nuevo.",
         {{"Details", "Detalles"},
          {"Work Offline", "Trabajar sin conexión"},
          {"Try Again", "Reintentar"}},
         false},
    };
    // variant % 4 picks one of the four dialogs, so every variant has its own.
    const Dialog& d = dialogs[look.variant % dialogs.size()];
    TextSample sample;
    sample.kind = "dialog";
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(18, 16, 18, 14);
    layout->setSpacing(10);
    auto* title = new QLabel(look.t(d.titleEn, d.titleEs));
    QFont titleFont = title->font();
    titleFont.setBold(true);
    titleFont.setPixelSize(look.pixelSize + 2);
    title->setFont(titleFont);
    auto* message = new QLabel(look.t(d.messageEn, d.messageEs));
    message->setWordWrap(true);
    // The message wraps at 30 times the pixel size, so its width follows the font; e.g. 13 px
    // gives 390 px.
    message->setFixedWidth(look.pixelSize * 30);
    layout->addWidget(title);
    layout->addWidget(message);
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    QStringList buttonTexts;
    for (size_t i = 0; i < d.buttons.size(); ++i) {
        const QString text = look.t(d.buttons[i].first, d.buttons[i].second);
        auto* button = new QPushButton(text);
        buttonTexts << text;
        // Only the last, rightmost button is filled, and only its text is recorded as accent text.
        if (i + 1 == d.buttons.size()) {
            const QColor fill = d.destructive ? QColor("#c01c28") : look.accent;
            button->setStyleSheet(accentStyle(fill, 4, "5px 14px"));
            sample.accentTexts << text;
        }
        // With three buttons, one stretch before the second keeps the first at the left and pushes
        // the other two right; with two, a stretch goes before each button, so the free space is
        // split between the two gaps.
        if (i == 1 || d.buttons.size() == 2) {
            row->addStretch(1);
        }
        row->addWidget(button);
    }
    layout->addLayout(row);
    // The message is recorded as one line however many rows it wraps to; button texts are joined
    // by spaces.
    sample.lines << title->text() << message->text() << buttonTexts.join(' ');
    sample.image = shot(window);
    return sample;
}

// ---- code -------------------------------------------------------------------------------

TextSample codeSample(const Look& look) {
    static const std::vector<std::pair<const char*, const char*>> snippets = {
        {"int main(int argc, char** argv) {\n"
         "    QApplication app(argc, argv);\n"
         "    auto window = std::make_unique<Window>();\n"
         "    window->resize(800, 600); // first size\n"
         "    return app.exec();\n"
         "}",
         "int main(int argc, char** argv) {\n"
         "    QApplication app(argc, argv);\n"
         "    // Abre la ventana con el tamaño guardado\n"
         "    auto ventana = std::make_unique<Ventana>();\n"
         "    return app.exec();\n"
         "}"},
        {"def parse_config(path):\n"
         "    with open(path, encoding=\"utf-8\") as f:\n"
         "        data = json.load(f)\n"
         "    if not data:\n"
         "        raise ValueError(\"empty config\")\n"
         "    return data.get(\"uploads\", [])",
         "def leer_config(ruta):\n"
         "    # Lee la configuración del usuario\n"
         "    with open(ruta, encoding=\"utf-8\") as f:\n"
         "        datos = json.load(f)\n"
         "    return datos.get(\"subidas\", [])"},
        {"{\n"
         "  \"name\": \"pictavo\",\n"
         "  \"version\": \"0.4.2\",\n"
         "  \"endpoint\": \"https://example.com/upload\",\n"
         "  \"retries\": 3,\n"
         "  \"public\": false\n"
         "}",
         "{\n"
         "  \"nombre\": \"pictavo\",\n"
         "  \"versión\": \"0.4.2\",\n"
         "  \"descripción\": \"Capturas de pantalla\",\n"
         "  \"reintentos\": 3\n"
         "}"},
        {"$ git log --oneline -3\n"
         "2ca156e Fix the overlay on two monitors\n"
         "f224eda Merge branch 'editor'\n"
         "6223533 Add toast tests\n"
         "$ ls -l build/\n"
         "drwxr-xr-x 4 ana ana 4096 May 12 10:41 test",
         "$ git log --oneline -3\n"
         "2ca156e Corrige la selección en dos monitores\n"
         "f224eda Añade la barra de herramientas\n"
         "6223533 Pruebas de notificación\n"
         "$ ls build/\n"
         "release  test"},
    };
    // The English and Spanish snippets of a pair differ in content and line count, so lines come
    // from whichever text is shown.
    const auto& snippet = snippets[look.variant % snippets.size()];
    const QString code = look.t(snippet.first, snippet.second);
    TextSample sample;
    sample.kind = "code";
    QPlainTextEdit editor;
    // The code uses the look's monospaced family at the same pixel size as the application font.
    QFont mono(look.monoFamily);
    mono.setPixelSize(look.pixelSize);
    editor.setFont(mono);
    editor.setPlainText(code);
    editor.setLineWrapMode(QPlainTextEdit::NoWrap);
    editor.setReadOnly(true); // no caret
    editor.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    editor.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The editor is sized from font metrics: widest line plus 30 px, and line spacing times line
    // count plus 24 px. With wrapping and scroll bars off, every line is visible whole; e.g. 6
    // lines at 16 px spacing give 120 px height.
    const QFontMetrics metrics(mono);
    int widest = 0;
    const QStringList codeLines = code.split('\n');
    for (const QString& line : codeLines) {
        widest = std::max(widest, metrics.horizontalAdvance(line));
    }
    editor.setFixedSize(widest + 30, metrics.lineSpacing() * int(codeLines.size()) + 24);
    // One recorded line per visible row, since nothing wraps.
    sample.lines = codeLines;
    editor.show();
    QApplication::processEvents();
    sample.image = editor.grab().toImage().convertToFormat(QImage::Format_RGB32);
    return sample;
}

// ---- paragraphs -------------------------------------------------------------------------

TextSample paragraphSample(const Look& look) {
    static const std::vector<std::pair<const char*, const char*>> texts = {
        {"Screenshots are saved to the Pictures folder. You can change the location in "
         "Preferences, or drag a capture straight into another application.",
         "Las capturas se guardan en la carpeta Imágenes. Puede cambiar la ubicación en "
         "Preferencias o arrastrar una captura directamente a otra aplicación."},
        {"Last year the company added more than 1,200 new stations in the region; the change "
         "cost 3.5 million euros and took eight months.",
         "El año pasado la compañía añadió más de 1.200 señales nuevas en la región; el cambio "
         "costó 3,5 millones de euros y duró ocho meses."},
        {"Your subscription renews on March 14. To keep your files, download them before then "
         "or choose a smaller plan in Account settings.",
         "Su suscripción se renueva el 14 de marzo. Para conservar sus archivos, descárguelos "
         "antes o elija un plan más pequeño en la configuración de la cuenta."},
        {"Quick tip: press Ctrl+Shift+2 to capture an area, then draw arrows and boxes before "
         "you share it with your team.",
         "¡Consejo rápido! Pulse Ctrl+Mayús+2 para capturar un área y dibuje flechas antes de "
         "compartirla con su equipo. ¿Necesita ayuda?"},
    };
    // variant % 4 picks one of the four paragraphs.
    const auto& text = texts[look.variant % texts.size()];
    TextSample sample;
    sample.kind = "paragraph";
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(14, 12, 14, 12);
    auto* label = new QLabel(look.t(text.first, text.second));
    label->setWordWrap(true);
    // A fixed width of 28 times the pixel size forces wrapping; e.g. 11 px gives 308 px.
    label->setFixedWidth(look.pixelSize * 28);
    // Odd variants switch the label to a serif family chosen by language, at the look's pixel
    // size, replacing the application font for this label.
    if (look.variant % 2 == 1) {
        QFont serif(look.spanish ? "Liberation Serif" : "DejaVu Serif");
        serif.setPixelSize(look.pixelSize);
        label->setFont(serif);
    }
    layout->addWidget(label);
    // The whole paragraph is one recorded line, however many rows it wraps to.
    sample.lines << label->text();
    sample.image = shot(window);
    return sample;
}

// ---- tables -----------------------------------------------------------------------------

TextSample tableSample(const Look& look) {
    // Each table is a header row followed by four data rows, each cell a pair of English and
    // Spanish text.
    static const std::vector<std::vector<std::vector<std::pair<const char*, const char*>>>> tables =
        {
            {{{"Name", "Nombre"}, {"Size", "Tamaño"}, {"Modified", "Modificado"}, {"Kind", "Tipo"}},
             {{"report.pdf", "informe.pdf"},
              {"2.4 MB", "2,4 MB"},
              {"Yesterday", "Ayer"},
              {"PDF document", "Documento PDF"}},
             {{"budget.xlsx", "presupuesto.xlsx"},
              {"88 KB", "88 KB"},
              {"Today", "Hoy"},
              {"Spreadsheet", "Hoja de cálculo"}},
             {{"photo_0412.jpg", "foto_0412.jpg"},
              {"3.1 MB", "3,1 MB"},
              {"12 Mar", "12 mar"},
              {"JPEG image", "Imagen JPEG"}},
             {{"notes.txt", "notas.txt"},
              {"4 KB", "4 KB"},
              {"Monday", "Lunes"},
              {"Plain text", "Texto sin formato"}}},
            {{{"Process", "Proceso"}, {"CPU", "CPU"}, {"Memory", "Memoria"}, {"User", "Usuario"}},
             {{"firefox-esr", "firefox-esr"},
              {"12.5%", "12,5 %"},
              {"1.2 GB", "1,2 GB"},
              {"ana", "ana"}},
             {{"pictavo", "pictavo"}, {"0.4%", "0,4 %"}, {"64 MB", "64 MB"}, {"ana", "ana"}},
             {{"Xorg", "Xorg"}, {"3.0%", "3,0 %"}, {"210 MB", "210 MB"}, {"root", "root"}},
             {{"pulseaudio", "pulseaudio"}, {"1.1%", "1,1 %"}, {"18 MB", "18 MB"}, {"ana", "ana"}}},
        };
    const auto& rows = tables[look.variant % tables.size()];
    TextSample sample;
    sample.kind = "table";
    // The first row becomes the header, so the widget has one row fewer than the table.
    QTableWidget table(int(rows.size()) - 1, int(rows[0].size()));
    QStringList header;
    for (const auto& cell : rows[0]) {
        header << look.t(cell.first, cell.second);
    }
    table.setHorizontalHeaderLabels(header);
    table.verticalHeader()->hide();
    table.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    table.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Grid lines are drawn on even variants only.
    table.setShowGrid(look.variant % 2 == 0);
    table.setAlternatingRowColors(true);
    sample.lines << header.join(' ');
    // selected counts from 1 because rows[0] is the header, so it names data rows 1 to 3 here and
    // widget rows 0 to 2 in selectRow; the cells of that row are drawn highlighted and go to
    // accentTexts.
    const int selected = 1 + look.variant % 3;
    for (size_t r = 1; r < rows.size(); ++r) {
        QStringList cells;
        for (size_t c = 0; c < rows[r].size(); ++c) {
            const QString text = look.t(rows[r][c].first, rows[r][c].second);
            table.setItem(int(r) - 1, int(c), new QTableWidgetItem(text));
            cells << text;
            if (int(r) == selected) {
                sample.accentTexts << text;
            }
        }
        sample.lines << cells.join(' ');
    }
    table.resizeColumnsToContents();
    table.resizeRowsToContents();
    for (int c = 0; c < table.columnCount(); ++c) {
        // Each column gets one pixel size of room beyond its content.
        table.setColumnWidth(c, table.columnWidth(c) + look.pixelSize);
    }
    table.selectRow(selected - 1);
    // The fixed size adds both frames, every column width, the header height and every row height,
    // so with scroll bars off the whole table shows with no empty space below or beside it.
    int width = 2 * table.frameWidth(), height = 2 * table.frameWidth();
    for (int c = 0; c < table.columnCount(); ++c) {
        width += table.columnWidth(c);
    }
    height += table.horizontalHeader()->sizeHint().height();
    for (int r = 0; r < table.rowCount(); ++r) {
        height += table.rowHeight(r);
    }
    table.setFixedSize(width, height);
    table.show();
    table.setFocus();
    QApplication::processEvents();
    sample.image = table.grab().toImage().convertToFormat(QImage::Format_RGB32);
    return sample;
}

// ---- forms ------------------------------------------------------------------------------

TextSample formSample(const Look& look) {
    TextSample sample;
    sample.kind = "form";
    QWidget window;
    auto* form = new QFormLayout(&window);
    form->setContentsMargins(16, 14, 16, 14);
    const bool second = look.variant % 2 == 1;
    const QString nameLabel = look.t("Full name:", "Nombre completo:");
    // fromUtf8 is needed for the accented name; the other literals are ASCII.
    const QString name = second ? QString::fromUtf8("José Núñez") : "Ana García";
    const QString mailLabel = look.t("Email:", "Correo:");
    const QString mail = second ? "jose.nunez@example.org" : "ana.garcia@example.com";
    const QString portLabel = look.t("Port:", "Puerto:");
    const QString port = second ? "8443" : "587";
    auto* nameEdit = new QLineEdit(name);
    auto* mailEdit = new QLineEdit(mail);
    auto* portEdit = new QLineEdit(port);
    for (QLineEdit* edit : {nameEdit, mailEdit, portEdit}) {
        // Fields are at least 16 times the pixel size wide; e.g. 12 px gives 192 px.
        edit->setMinimumWidth(look.pixelSize * 16);
        // Cursor at 0 keeps the start of each value visible if it is wider than its field.
        edit->setCursorPosition(0);
    }
    form->addRow(nameLabel, nameEdit);
    form->addRow(mailLabel, mailEdit);
    form->addRow(portLabel, portEdit);
    const QString languageLabel = look.t("Language:", "Idioma:");
    auto* languages = new QComboBox;
    const QString language = second ? "English (UK)" : QString::fromUtf8("Español (España)");
    // The combo box holds one item, which it shows as its current text.
    languages->addItem(language);
    form->addRow(languageLabel, languages);
    const QString remember = look.t("Remember this device", "Recordar este dispositivo");
    auto* check = new QCheckBox(remember);
    check->setChecked(true);
    form->addRow(check);
    auto* submit = new QPushButton(look.t("Sign In", "Iniciar sesión"));
    submit->setStyleSheet(accentStyle(look.accent, 5, "6px 18px"));
    form->addRow(submit);
    // Nothing focused: no caret or focus frame beside the text.
    for (QWidget* child : window.findChildren<QWidget*>()) {
        child->setFocusPolicy(Qt::NoFocus);
    }
    // Each field row is recorded as label, space, value; the check box and the button by their
    // text alone.
    sample.lines << nameLabel + ' ' + name << mailLabel + ' ' + mail << portLabel + ' ' + port
                 << languageLabel + ' ' + language << remember << submit->text();
    // Only the Sign In button has an accent fill.
    sample.accentTexts << submit->text();
    sample.image = shot(window);
    return sample;
}

// ---- lists ------------------------------------------------------------------------------

TextSample listSample(const Look& look) {
    static const std::vector<std::vector<std::pair<const char*, const char*>>> lists = {
        {{"Inbox (12)", "Bandeja de entrada (12)"},
         {"Drafts", "Borradores"},
         {"Sent", "Enviados"},
         {"Archive 2023", "Archivo 2023"},
         {"Spam", "Correo no deseado"},
         {"Trash", "Papelera"}},
        {{"Wi-Fi", "Wi-Fi"},
         {"Bluetooth", "Bluetooth"},
         {"Displays", "Pantallas"},
         {"Sound", "Sonido"},
         {"Keyboard Shortcuts", "Atajos de teclado"},
         {"Date & Time", "Fecha y hora"},
         {"About This Computer", "Acerca de este equipo"}},
    };
    const auto& items = lists[look.variant % lists.size()];
    TextSample sample;
    sample.kind = "list";
    QListWidget list;
    for (const auto& item : items) {
        const QString text = look.t(item.first, item.second);
        list.addItem(text);
        sample.lines << text;
    }
    // selected is 1 to 4, which exists in both lists (six and seven items).
    const int selected = 1 + look.variant % 4;
    list.setCurrentRow(selected);
    sample.accentTexts << list.item(selected)->text();
    list.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Width is the widest item plus four pixel sizes; height is the first row's height times the
    // count plus both frames and 4 px, so every item fits when rows share one height.
    list.setFixedSize(list.sizeHintForColumn(0) + 4 * look.pixelSize,
                      list.sizeHintForRow(0) * list.count() + 2 * list.frameWidth() + 4);
    list.show();
    list.setFocus();
    QApplication::processEvents();
    sample.image = list.grab().toImage().convertToFormat(QImage::Format_RGB32);
    return sample;
}

// ---- badges, banners and tabs ------------------------------------------------------------

TextSample badgeSample(const Look& look) {
    // Stacks four parts: an accent banner, a tab bar, a row of colored chips with a label, and a
    // right-aligned button row.
    TextSample sample;
    sample.kind = "badges";
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(12, 10, 12, 10);
    layout->setSpacing(10);
    auto* banner = new QLabel(
        look.variant % 2 == 0 ? look.t("Update available: restart to finish installing",
                                       "Actualización disponible: reinicie para terminar")
                              : look.t("You are offline. Changes will sync later.",
                                       "Está sin conexión. Los cambios se sincronizarán después."));
    banner->setStyleSheet(accentStyle(look.accent, 0, "8px 12px"));
    QFont bannerFont = banner->font();
    // The banner is bold on even variants only.
    bannerFont.setBold(look.variant % 2 == 0);
    banner->setFont(bannerFont);
    layout->addWidget(banner);
    sample.lines << banner->text();
    sample.accentTexts << banner->text();

    auto* tabs = new QTabBar;
    const QStringList tabNames =
        look.variant % 2 == 0
            ? QStringList{look.t("General", "General"), look.t("Appearance", "Apariencia"),
                          look.t("Shortcuts", "Atajos"), look.t("Advanced", "Avanzado")}
            : QStringList{look.t("Overview", "Resumen"), look.t("Files", "Archivos"),
                          look.t("Activity", "Actividad"), look.t("Sharing", "Compartir")};
    for (const QString& name : tabNames) {
        tabs->addTab(name);
    }
    // The second tab is current.
    tabs->setCurrentIndex(1);
    layout->addWidget(tabs);
    sample.lines << tabNames.join(' ');

    auto* chips = new QHBoxLayout;
    chips->setSpacing(6);
    const QStringList chipTexts =
        look.variant % 2 == 0 ? QStringList{look.t("New", "Nuevo"), look.t("3 updates", "3 avisos"),
                                            look.t("Beta", "Beta"), look.t("Shared", "Compartido")}
                              : QStringList{look.t("Urgent", "Urgente"), look.t("Design", "Diseño"),
                                            look.t("Q3 2024", "T3 2024"), look.t("Done", "Hecho")};
    auto* chipLabel = new QLabel(look.t("Labels:", "Etiquetas:"));
    chips->addWidget(chipLabel);
    int n = 0;
    for (const QString& text : chipTexts) {
        auto* chip = new QLabel(text);
        // Chip colors step by 3 through the accent table from index 5 × variant, wrapping at its
        // end; e.g. variant 1 gives indexes 5, 8, 11, 2.
        const QColor fill(accents[(look.variant * 5 + n++ * 3) % std::size(accents)]);
        // A radius equal to the pixel size rounds the chip ends.
        chip->setStyleSheet(accentStyle(fill, look.pixelSize, "2px 8px"));
        chips->addWidget(chip);
        sample.accentTexts << text;
    }
    chips->addStretch(1);
    layout->addLayout(chips);
    // The chip row is recorded as the label followed by the chip texts, space-separated.
    sample.lines << chipLabel->text() + ' ' + chipTexts.join(' ');

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    const QStringList buttonTexts = {look.t("Dismiss", "Descartar"),
                                     look.t("Restart Now", "Reiniciar ahora")};
    for (int i = 0; i < 2; ++i) {
        auto* button = new QPushButton(buttonTexts[i]);
        // Only the second button is filled.
        if (i == 1) {
            button->setStyleSheet(accentStyle(look.accent, 4, "5px 14px"));
            sample.accentTexts << buttonTexts[i];
        }
        buttons->addWidget(button);
    }
    layout->addLayout(buttons);
    sample.lines << buttonTexts.join(' ');
    sample.image = shot(window);
    return sample;
}

} // namespace

// Makes 64 samples: 8 kinds × 2 variants × 2 themes × 2 languages. shift offsets the counter by 3
// per step and the variant by 1, so another shift gives other pairings of size, font, accent and
// content. The style is set to Fusion and left so; the font and palette are restored at the end.
std::vector<TextSample> makeTextSamples(int shift) {
    QApplication::setStyle(QStyleFactory::create("Fusion"));
    const QFont originalFont = QApplication::font();
    const QPalette originalPalette = QApplication::palette();
    const std::vector<std::pair<QString, std::function<TextSample(const Look&)>>> kinds = {
        {"menu", menuSample},           {"dialog", dialogSample}, {"code", codeSample},
        {"paragraph", paragraphSample}, {"table", tableSample},   {"form", formSample},
        {"list", listSample},           {"badges", badgeSample},
    };
    const QStringList families = {"DejaVu Sans", "Liberation Sans", "Cantarell", "Nimbus Sans"};
    const QStringList monoFamilies = {"DejaVu Sans Mono", "Liberation Mono"};
    std::vector<TextSample> samples;
    // Every derived field of a Look comes from this counter, which advances once per sample.
    int counter = 3 * shift;
    for (const auto& [kind, make] : kinds) {
        for (int variant = 0; variant < 2; ++variant) {
            for (int theme = 0; theme < 2; ++theme) {
                for (int language = 0; language < 2; ++language) {
                    Look look;
                    look.dark = theme == 1;
                    look.spanish = language == 1;
                    // Every kind meets every size from 11 to 18 px, and the fonts rotate
                    // independently of the sizes.
                    look.pixelSize = 11 + (counter * 5) % 8;
                    // Fonts cycle every four samples, and counter / 8 moves the cycle by one each
                    // eight samples, so a kind does not always get the same font at the same size;
                    // e.g. counter 0 to 7 use families 0,1,2,3,0,1,2,3, counter 8 to 15 start at
                    // 1. Sizes for counter 0 to 7 are 11,16,13,18,15,12,17,14, one each.
                    look.family = families[(counter + counter / 8) % families.size()];
                    // The mono family changes every two samples.
                    look.monoFamily = monoFamilies[(counter / 2) % monoFamilies.size()];
                    // The accent index steps by 7 modulo 12; since 7 and 12 share no factor, any
                    // 12 consecutive samples use all twelve accents, e.g. 0, 7, 2, 9, 4.
                    look.accent = QColor(accents[(counter * 7) % std::size(accents)]);
                    // variant + 2 × theme takes four different values within a kind, so its four
                    // variant-theme pairs get four different content variants for a given shift.
                    look.variant = (variant + 2 * theme + shift) % 4;
                    ++counter;
                    // The font and palette are set before make, so the widgets it creates pick
                    // them up.
                    QFont font(look.family);
                    font.setPixelSize(look.pixelSize);
                    QApplication::setFont(font);
                    QApplication::setPalette(paletteFor(look));
                    TextSample sample = make(look);
                    // The kind comes before the first dash, which is where readTextSamples splits
                    // it back off.
                    sample.name = kind + '-' + look.tag();
                    samples.push_back(std::move(sample));
                }
            }
        }
    }
    QApplication::setFont(originalFont);
    QApplication::setPalette(originalPalette);
    return samples;
}

// Writes the PNG, then the .txt, then the .accent.txt; it stops and returns false at the first
// failure. Lines are joined with newlines and a trailing newline in UTF-8, so the write is never
// empty.
bool writeTextSample(const TextSample& sample, const QString& folder) {
    const QDir dir(folder);
    auto writeLines = [&](const QString& file, const QStringList& lines) {
        QFile out(dir.filePath(file));
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            return false;
        }
        return out.write((lines.join('\n') + '\n').toUtf8()) > 0;
    };
    if (!sample.image.save(dir.filePath(sample.name + ".png"))) {
        return false;
    }
    if (!writeLines(sample.name + ".txt", sample.lines)) {
        return false;
    }
    // No accent file is written when accentTexts is empty.
    return sample.accentTexts.isEmpty() ||
           writeLines(sample.name + ".accent.txt", sample.accentTexts);
}

// Loads every PNG in the folder in name order with its .txt and .accent.txt; a missing text file
// gives an empty list. SkipEmptyParts drops the empty entry after the trailing newline. Samples
// whose image fails to load or whose lines are empty are left out.
std::vector<TextSample> readTextSamples(const QString& folder) {
    const QDir dir(folder);
    auto readLines = [&](const QString& file) {
        QFile in(dir.filePath(file));
        if (!in.open(QIODevice::ReadOnly)) {
            return QStringList{};
        }
        return QString::fromUtf8(in.readAll()).split('\n', Qt::SkipEmptyParts);
    };
    std::vector<TextSample> samples;
    for (const QString& png : dir.entryList({"*.png"}, QDir::Files, QDir::Name)) {
        TextSample sample;
        sample.name = png.chopped(4);
        sample.kind = sample.name.section('-', 0, 0);
        sample.image = QImage(dir.filePath(png));
        sample.lines = readLines(sample.name + ".txt");
        sample.accentTexts = readLines(sample.name + ".accent.txt");
        if (!sample.image.isNull() && !sample.lines.isEmpty()) {
            samples.push_back(std::move(sample));
        }
    }
    return samples;
}
