/*
 * Lays out the catalogue's search fields as captioned line edits, two to a row, in a container
 * that the scroll area shows, and finds a field's box again by its object name, "fld_" plus the
 * field's ID. cxButton1Click clears the container before building, so fields never pile up. Return
 * or Enter in any box emits searchRequested.
 */
#include "gui/selection/searchfieldspanel.h"

#include "core/store/cataloguestore.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>

namespace {
const int kCaptionWidth = 120;
const int kBoxOffset = 140;
const int kBoxWidth = 200;
const int kRowHeight = 32;
const int kRightColumn = 360;
} // namespace

SearchFieldsPanel::SearchFieldsPanel(QScrollArea *area, QObject *parent)
    : QObject(parent)
    , m_area(area)
    , m_container(new QWidget)
{
    m_container->setObjectName(QStringLiteral("sbSearchFieldsContents"));
    m_area->setWidget(m_container);
    // The container keeps the size cxButton1Click gives it rather than the area's, so the area
    // scrolls when the fields outgrow it.
    m_area->setWidgetResizable(false);
    m_container->resize(0, 0);
}

int SearchFieldsPanel::controlCount() const
{
    return m_container->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly).size();
}

void SearchFieldsPanel::cxClearFieldsClick()
{
    const auto children = m_container->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly);
    // Plain delete takes each child out at once, so controlCount is 0 straight after and box()
    // cannot find an old box with the same ID.
    for (QWidget *child : children)
        delete child;
    m_container->resize(0, 0);
}

void SearchFieldsPanel::cxButton1Click(Database &db)
{
    cxClearFieldsClick();
    const QVector<CatalogueStore::SearchField> fields = CatalogueStore(db).searchFields();
    // A row starts by adding kRowHeight, so the first row's top is -28 + 32 = 4.
    int top = -28;
    bool leftNext = true;
    int right = 0;
    int bottom = 0;
    QWidget *previous = nullptr;
    for (const CatalogueStore::SearchField &field : fields) {
        const QString &keyword = field.keyword;
        const QString &id = field.id;
        int left;
        // Fields alternate between the column at x=4 and the one at kRightColumn, and only a left
        // field starts a new row: the third field's top is 36.
        if (leftNext) {
            left = 4;
            top += kRowHeight;
            leftNext = false;
        } else {
            left = kRightColumn;
            leftNext = true;
        }
        auto *caption = new QLabel(keyword, m_container);
        caption->setGeometry(left, top, kCaptionWidth, caption->sizeHint().height());
        caption->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        caption->setToolTip(keyword);
        auto *box = new QLineEdit(m_container);
        box->setObjectName(QStringLiteral("fld_") + id);
        box->setGeometry(left + kBoxOffset, top - 2, kBoxWidth, box->sizeHint().height());
        box->installEventFilter(this);
        caption->setBuddy(box);
        caption->show();
        box->show();
        if (previous)
            QWidget::setTabOrder(previous, box);
        previous = box;
        // A right-column box ends at 360 + 140 + 200 - 1 = 699, giving a container width of 703.
        right = qMax(right, box->geometry().right() + 4);
        bottom = qMax(bottom, box->geometry().bottom() + 4);
    }
    m_container->resize(right, bottom);
}

void SearchFieldsPanel::focusFirstField(Database &db)
{
    const QVector<CatalogueStore::SearchField> fields = CatalogueStore(db).searchFields();
    if (fields.isEmpty())
        return;
    if (QLineEdit *first = box(fields.first().id))
        first->setFocus(Qt::OtherFocusReason);
}

QLineEdit *SearchFieldsPanel::box(const QString &fieldId) const
{
    return m_container->findChild<QLineEdit *>(QStringLiteral("fld_") + fieldId, Qt::FindDirectChildrenOnly);
}

QString SearchFieldsPanel::text(const QString &fieldId) const
{
    const QLineEdit *edit = box(fieldId);
    return edit ? edit->text() : QString();
}

bool SearchFieldsPanel::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            emit searchRequested();
            // Returning true consumes the key, so the line edit never sees it.
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}
