#include "app/option_panel.h"

#include "app/busy_indicator.h"
#include "app/mode_texts.h"
#include "directory/domain_tree.h"

#include <QAbstractItemView>
#include <QAction>
#include <QCheckBox>
#include <QCollator>
#include <QComboBox>
#include <QCompleter>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QSpinBox>
#include <QStyle>
#include <QTextDocument>
#include <QToolButton>
#include <algorithm>

namespace {

template <typename Widget>
Widget* placed(Widget* widget, const char* name, int left, int top, int width = -1,
               int height = -1) {
    widget->setObjectName(QString::fromLatin1(name));
    widget->move(left, top);
    if (width > 0) {
        widget->resize(width, height > 0 ? height : widget->sizeHint().height());
    } else {
        widget->adjustSize();
    }
    return widget;
}

QPlainTextEdit* memo(QWidget* parent) {
    auto* edit = new QPlainTextEdit(parent);
    edit->setReadOnly(true);
    // The panel grows until the whole text shows; no scrolling to read it.
    edit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    edit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    edit->setBackgroundRole(QPalette::Window);
    QPalette palette = edit->palette();
    palette.setColor(QPalette::Base, palette.color(QPalette::Window));
    edit->setPalette(palette);
    return edit;
}

// The height `memo` needs to show its whole text at `width`.
int heightOfWholeText(const QPlainTextEdit* memo, int width) {
    const int chrome = 2 * memo->frameWidth() + 2 * int(memo->document()->documentMargin());
    const QRect text = memo->fontMetrics().boundingRect(QRect(0, 0, width - chrome - 4, 100000),
                                                        Qt::TextWordWrap, memo->toPlainText());
    return text.height() + chrome + 4;
}

constexpr int BaseHeight = 200;

} // namespace

OptionPanel::OptionPanel(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("Panel_top"));
    setFixedHeight(BaseHeight);
    // The panel's places are fixed; a compact font keeps every caption clear
    // of its neighbours with the wide Linux fonts too.
    QFont compact = font();
    compact.setPointSizeF(8);
    setFont(compact);
    build();
    for (QWidget* control : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        designed_[control] = control->geometry();
    }
    setMinimumWidth(extentOfControls());
    relayout();
    connect(modeBox, &QComboBox::currentIndexChanged, this, &OptionPanel::applyModePanel);
    connect(setPassBox, &QCheckBox::toggled, this, &OptionPanel::onSetPassToggled);
    connect(generateBox, &QCheckBox::toggled, this, &OptionPanel::onGenerateToggled);
    connect(addGroupBox, &QCheckBox::toggled, this, &OptionPanel::onAddGroupToggled);
}

void OptionPanel::build() {
    loadButton = placed(new QPushButton(QStringLiteral("Загрузить данные\nиз файла Excel"), this),
                        "Button1", 16, 14, 140, 41);
    logButton = placed(new QPushButton(QStringLiteral("Смотреть лог"), this), "AdvGlowButton1", 169,
                       14, 98, 25);
    placed(new QLabel(QStringLiteral("Имя вашего текущего домена:"), this), "Label1", 16, 63);
    domainEdit = placed(new QLineEdit(this), "Edit1", 16, 81, 210);
    detectButton = placed(new QToolButton(this), "sSpeedButton1", 230, 80, 24, 24);
    detectButton->setIcon(style()->standardIcon(QStyle::SP_BrowserReload));
    detectButton->setToolTip(QStringLiteral("Определить имя домена"));
    auto* startOuLabel =
        new QLabel(QStringLiteral("Стартовая орг.единица для создания объектов:"), this);
    QFont small = font();
    small.setPointSizeF(7);
    startOuLabel->setFont(small); // the longest caption must end before the mode list
    placed(startOuLabel, "Label13", 16, 107);
    startOuBox = placed(new QComboBox(this), "ComboBox2", 16, 125, 210);
    startOuBox->setEditable(true);
    startOuBox->setEnabled(false);
    startOuBox->setInsertPolicy(QComboBox::NoInsert);
    // Typing any part of a name offers the OUs that hold it.
    auto* matches = new QCompleter(startOuBox->model(), startOuBox);
    matches->setFilterMode(Qt::MatchContains);
    matches->setCaseSensitivity(Qt::CaseInsensitive);
    matches->setCompletionMode(QCompleter::PopupCompletion);
    startOuBox->setCompleter(matches);
    connect(startOuBox, &QComboBox::currentTextChanged, this,
            [this] { startOuBox->setToolTip(startOuDn()); });
    treeButton = placed(new QToolButton(this), "sSpeedButton2", 230, 123, 24, 24);
    treeButton->setIcon(style()->standardIcon(QStyle::SP_DirOpenIcon));
    treeButton->setToolTip(QStringLiteral("Показать древовидную структуру домена"));
    treeButton->setEnabled(false);
    placed(new QLabel(QStringLiteral("UPN-суффикс:"), this), "Label12", 16, 160);
    upnEdit = placed(new QLineEdit(this), "EditUPN", 96, 156, 130);

    modeLabel_ = placed(new QLabel(QStringLiteral("Выберите режим работы программы:"), this),
                        "Label2", 280, 14);
    modeBox = placed(new QComboBox(this), "CBCreate", 280, 33, 265);
    modeBox->addItems(ModeText::Entries);
    modeBox->setMaxVisibleItems(4);
    QFont bold = modeBox->font();
    bold.setBold(true);
    bold.setPointSizeF(7); // the longest entry fits the list's width
    modeBox->setFont(bold);
    modeMemo = placed(memo(this), "Memo1", 280, 64, 265, 105);

    addGroupBox = placed(new QCheckBox(QStringLiteral("Добавлять пользователей в группы"), this),
                         "CBAddGroup", 576, 14);
    groupMemo = placed(memo(this), "Memo2", 576, 33, 209, 48);
    // The heading on its own line, the sentence flowing as wide as the box is.
    groupMemo->setPlainText(ModeText::GroupWarning.first() + QLatin1Char('\n') +
                            QStringList(ModeText::GroupWarning.mid(1)).join(QString()).trimmed());
    setPassBox =
        placed(new QCheckBox(QStringLiteral("Установить пароль для учетных записей"), this),
               "CBSetPass", 576, 87);
    passwordEdit = placed(new QLineEdit(this), "EditPass", 576, 109, 145);
    // Seen while typed, hidden once the field is left: the screen may be shared.
    passwordEdit->setEchoMode(QLineEdit::PasswordEchoOnEdit);
    passwordEdit->setPlaceholderText(QStringLiteral("не задан"));
    generateBox =
        placed(new QCheckBox(QStringLiteral("Генерировать пароль и сохранять в файл"), this),
               "CBPass", 576, 136);
    generateBox->setToolTip(QStringLiteral(
        "Текстовый файл со списком выданных паролей будет создан в папке с программой"));
    generateBox->setEnabled(false);
    lengthLabel = placed(new QLabel(QStringLiteral("Длина пароля"), this), "Label10", 593, 160);
    lengthLabel->move(std::min(593, 668 - lengthLabel->width()), 159); // ends before its spin box
    lengthLabel->setEnabled(false);
    lengthSpin = placed(new QSpinBox(this), "sSpinEdit1", 672, 155, 49);
    lengthSpin->setRange(6, 15);
    lengthSpin->setValue(6);
    lengthSpin->setToolTip(
        QStringLiteral("Обратите внимание, что длина пароля должна соответствовать политикам по "
                       "сложности пароля в вашем домене!"));
    lengthSpin->setEnabled(false);
    symbolsBox =
        placed(new QCheckBox(QStringLiteral("Использовать символы"), this), "CBSymbols", 736, 156);
    symbolsBox->setEnabled(false);
    // On for a typed password, which the administrator hands to many: each
    // account should make it its own at once.
    mustChangeBox =
        placed(new QCheckBox(QStringLiteral("Требовать смену пароля при следующем входе"), this),
               "CBMustChange", 576, 178);
    mustChangeBox->setChecked(true);

    userStartButton =
        placed(new QPushButton(QStringLiteral("Поточная обработка\nпользователей"), this),
               "BtnStart", 808, 12, 129, 57);
    groupStartButton = placed(new QPushButton(QStringLiteral("Поточная обработка\nгрупп"), this),
                              "BtnStart2", 808, 12, 129, 57);
    groupStartButton->hide();
    stopButton =
        placed(new QPushButton(QStringLiteral("Остановить"), this), "BtnStop", 848, 80, 89, 25);
    stopButton->setEnabled(false); // it stops runs only, and is offered while one is busy
    busyIndicator = placed(new BusyIndicator(this), "AdvCircularProgress1", 874, 111, 60, 60);
    busyIndicator->hide();
    // Right of the password field and left of the busy indicator, where no
    // caption reaches: "123456 из 123456" fits.
    progressLabel = placed(new QLabel(this), "LabelProgress", 726, 109, 144, 22);
    progressLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
}

void OptionPanel::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    relayout();
}

void OptionPanel::relayout() {
    // Wider than designed: the domain and start-OU fields, the mode's
    // description and the group warning take the extra width, the run
    // buttons keep to the right edge. Taller where a text needs it: the
    // controls under the warning move down with it.
    const int extra = std::max(0, width() - minimumWidth());
    const int fieldExtra = extra / 4;
    const int modeExtra = (extra - fieldExtra) / 2;
    const int warningExtra = extra - fieldExtra - modeExtra;
    const auto place = [this](QWidget* control, int dx, int dy, int dw = 0, int height = -1) {
        const QRect designed = designed_.at(control);
        control->setGeometry(designed.x() + dx, designed.y() + dy, designed.width() + dw,
                             height > 0 ? height : designed.height());
    };
    for (QWidget* field : std::initializer_list<QWidget*>{domainEdit, startOuBox, upnEdit}) {
        place(field, 0, 0, fieldExtra);
    }
    place(detectButton, fieldExtra, 0);
    place(treeButton, fieldExtra, 0);
    place(modeLabel_, fieldExtra, 0);
    place(modeBox, fieldExtra, 0, modeExtra);
    const int modeWidth = designed_.at(modeMemo).width() + modeExtra;
    const int modeHeight =
        std::max(designed_.at(modeMemo).height(), heightOfWholeText(modeMemo, modeWidth));
    place(modeMemo, fieldExtra, 0, modeExtra, modeHeight);
    const int warningLeft = fieldExtra + modeExtra;

    const int warningWidth = designed_.at(groupMemo).width() + warningExtra;
    const int warningHeight =
        std::max(designed_.at(groupMemo).height(), heightOfWholeText(groupMemo, warningWidth));
    const int down = warningHeight - designed_.at(groupMemo).height();
    place(addGroupBox, warningLeft, 0);
    place(groupMemo, warningLeft, 0, warningExtra, warningHeight);
    for (QWidget* below :
         std::initializer_list<QWidget*>{setPassBox, passwordEdit, generateBox, lengthLabel,
                                         lengthSpin, symbolsBox, mustChangeBox}) {
        place(below, warningLeft, down);
    }
    place(progressLabel, extra, down);
    for (QWidget* right : std::initializer_list<QWidget*>{userStartButton, groupStartButton,
                                                          stopButton, busyIndicator}) {
        place(right, extra, 0);
    }
    setFixedHeight(BaseHeight + std::max({0, down, modeHeight - designed_.at(modeMemo).height()}));
}

int OptionPanel::extentOfControls() const {
    // Hidden controls count: they show up in some state of the panel.
    int right = 0;
    for (const QWidget* control : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        right = std::max(right, control->geometry().right() + 1);
    }
    constexpr int Margin = 16; // as on the left
    return right + Margin;
}

void OptionPanel::applyModePanel() {
    if (links_.usersTabActive && !links_.usersTabActive()) {
        return; // the panel catches up when the Users tab is shown again
    }
    const int mode = modeBox->currentIndex();
    const bool update = mode == 3;
    const bool restore = mode == 1 || mode == 2;
    lengthSpin->setEnabled(true);
    setPassBox->setEnabled(update);
    setPassBox->setChecked(!update);
    generateBox->setEnabled(!update);
    mustChangeBox->setEnabled(!update);
    passwordEdit->setEnabled(!update);
    symbolsBox->setEnabled(!update);
    startOuBox->setEnabled(!update);
    treeButton->setEnabled(!update);
    if (links_.groupColumnBox) {
        links_.groupColumnBox->setEnabled(restore);
        if (!restore) {
            links_.groupColumnBox->setChecked(false);
        }
    }
    addGroupBox->setEnabled(restore);
    groupMemo->setEnabled(!update);
    modeMemo->setPlainText(ModeText::Descriptions.value(mode));
    relayout();
    if (links_.userRunItem && links_.userGridRows && links_.userGridRows() > 1) {
        links_.userRunItem->setText(update ? ModeText::UpdateObjects : ModeText::CreateObjects);
    }
    if (links_.groupRunItem && links_.groupGridRows && links_.groupGridRows() > 1) {
        links_.groupRunItem->setText(update ? ModeText::NoGroupUpdate : ModeText::CreateGroups);
    }
}

void OptionPanel::onSetPassToggled(bool checked) {
    passwordEdit->setEnabled(checked);
    generateBox->setEnabled(checked);
    symbolsBox->setEnabled(checked);
}

void OptionPanel::onGenerateToggled(bool checked) {
    passwordEdit->setEnabled(!checked);
    mustChangeBox->setChecked(!checked); // a generated password is each account's own
    lengthLabel->setEnabled(checked);
    lengthSpin->setEnabled(checked);
}

void OptionPanel::onAddGroupToggled(bool checked) {
    startOuBox->setEnabled(!checked);
    if (links_.groupColumnBox) {
        links_.groupColumnBox->setChecked(checked);
    }
}

void OptionPanel::raisePasswordLengthTo(int length) {
    if (lengthSpin->value() < length) {
        lengthSpin->setValue(length); // the box keeps it within its range
    }
}

QString OptionPanel::startOuDn() const {
    const QString shown = startOuBox->currentText();
    int listed = startOuBox->currentIndex();
    if (listed < 0 || startOuBox->itemText(listed) != shown) {
        listed = startOuBox->findText(shown);
    }
    return listed >= 0 ? startOuBox->itemData(listed).toString() : shown.trimmed();
}

void OptionPanel::addStartOus(const QStringList& distinguishedNames) {
    // An editable box that gets its first items takes the first as its
    // text, and the next run would go there: what the user made stays.
    const QString shown = startOuBox->currentText();
    // In the order of their paths, so that an OU's children follow it.
    std::vector<std::pair<QString, QString>> listed; // path, DN
    for (const QString& dn : distinguishedNames) {
        listed.emplace_back(ReadableOuPath(dn), dn);
    }
    QCollator order;
    order.setCaseSensitivity(Qt::CaseInsensitive);
    std::sort(listed.begin(), listed.end(), [&order](const auto& a, const auto& b) {
        return order.compare(a.first, b.first) < 0;
    });
    int widest = 0;
    for (const auto& [path, dn] : listed) {
        startOuBox->addItem(path, dn);
        startOuBox->setItemData(startOuBox->count() - 1, dn, Qt::ToolTipRole);
        widest = std::max(widest, startOuBox->fontMetrics().horizontalAdvance(path));
    }
    constexpr int ScrollBarAndMargins = 40;
    startOuBox->view()->setMinimumWidth(widest + ScrollBarAndMargins);
    startOuBox->setCurrentIndex(-1);
    startOuBox->setEditText(shown);
}

void OptionPanel::showStartOu(const QString& dn) {
    const int listed = startOuBox->findData(dn);
    if (listed >= 0) {
        startOuBox->setCurrentIndex(listed);
    } else {
        startOuBox->setEditText(dn);
    }
    // A long path shows its own end, the OU, rather than the domain.
    startOuBox->lineEdit()->end(false);
}
