/*
 * Wraps a QToolBar whose buttons are QActions. TWinToolBar creates the bar in a parent widget and
 * owns one TWinToolBtn per added button, kept in creation order for GetByBtnType and Items. AddBtn
 * is the way in: it builds a button, whose constructor appends an empty action to the bar, then
 * sets the caption, the tooltip and the click wiring. Each button reaches its control only through
 * a guarded QAction pointer. Once the toolbar widget is destroyed, the action-based accessors
 * return false, null or empty, and the setters do nothing. CreateSavePanel builds a finished panel
 * with such a bar and a single Save button.
 */
#include "WinToolBar.h"

#include "app/Application.h"

#include <QAction>
#include <QVBoxLayout>
#include <QToolBar>
#include <QToolButton>

TWinToolBtn::TWinToolBtn(TWinToolBar* AWinToolBar)
{
    // The action is parented to the bar and has no text yet; AddBtn sets the text. If the toolbar
    // widget no longer exists, FAction stays null and every later call on this button does
    // nothing.
    if (AWinToolBar->FToolBar) FAction = AWinToolBar->FToolBar->addAction(QString());
}

// Reads the stored flag rather than the action's own, because the action's enabled state also
// follows its visibility.
bool TWinToolBtn::Enabled() const { return FAction && FEnabled; }

void TWinToolBtn::SetEnabled(bool AValue)
{
    // With AlwaysDisable set, neither FEnabled nor the action changes, so the state the button has
    // at that moment is frozen.
    if (AlwaysDisable || !FAction) return;
    FEnabled = AValue;
    FAction->setEnabled(AValue);
}

bool TWinToolBtn::Visible() const { return FAction && FAction->isVisible(); }

void TWinToolBtn::SetVisible(bool AValue)
{
    if (!FAction) return;
    // Showing the action puts FEnabled back afterwards, so a button switched off with
    // SetEnabled(false) is still off when it is shown again.
    FAction->setVisible(AValue);
    // A hidden action is disabled as well; the button keeps its own state.
    if (AValue) FAction->setEnabled(FEnabled);
}

QString TWinToolBtn::Caption() const { return FAction ? FAction->text() : QString(); }

QToolButton* TWinToolBtn::Btn() const
{
    if (!FAction) return nullptr;
    // The parent is the QToolBar that created the action. widgetForAction maps the action to the
    // QToolButton the bar made for it, or to null.
    auto* bar = qobject_cast<QToolBar*>(FAction->parent());
    return bar ? qobject_cast<QToolButton*>(bar->widgetForAction(FAction)) : nullptr;
}

void TWinToolBtn::Click()
{
    // These are the conditions a user click would meet, so a call on a disabled or hidden button
    // does nothing. trigger() emits triggered, which runs the handler connected in AddBtn.
    if (FAction && FEnabled && FAction->isVisible()) FAction->trigger();
}

TWinToolBar::TWinToolBar(QWidget* AOwner, QWidget* AParent)
{
    // With AParent null the bar goes into AOwner; with both null it has no parent.
    FToolBar = new QToolBar(AParent ? AParent : AOwner);
    FToolBar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    FToolBar->setMovable(false);
    FToolBar->setFloatable(false);
    // The fixed vertical policy keeps the bar at its own height in a vertical layout such as
    // CreateSavePanel's, leaving the extra space to the widgets below.
    FToolBar->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

TWinToolBar::~TWinToolBar()
{
    FItems.clear();
    // If the parent widget has already destroyed the bar, the QPointer is null and deleting null
    // does nothing; otherwise the actions go with the bar.
    delete FToolBar.data();
}

TWinToolBtn* TWinToolBar::AddBtn(TBtnType ABtnType, const QString& ACapt, TToolBtnClick AOnClick)
{
    auto btn = std::make_unique<TWinToolBtn>(this);
    btn->FBtnType = ABtnType;
    if (QAction* action = btn->FAction) {
        action->setText(ACapt);
        action->setToolTip(ACapt);
        if (AOnClick) {
            QAction* sender = action;
            // The action itself is the connection's context, so the connection ends when the
            // action is deleted.
            QObject::connect(action, &QAction::triggered, action, [sender, AOnClick](bool) {
                QObject* control = sender;
                // The handler gets the bar's QToolButton when there is one, and the action itself
                // otherwise.
                if (auto* bar = qobject_cast<QToolBar*>(sender->parent()))
                    if (QWidget* w = bar->widgetForAction(sender)) control = w;
                AOnClick(control);
            });
        }
    }
    FItems.push_back(std::move(btn));
    // The vector holds unique_ptrs, so growing it moves only the pointers, and the returned button
    // stays where it is while the toolbar object lives.
    return FItems.back().get();
}

TWinToolBtn* TWinToolBar::GetByBtnType(TBtnType ABtnType) const
{
    for (const auto& btn : FItems)
        if (btn->FBtnType == ABtnType) return btn.get();
    return nullptr;
}

QWidget* CreateSavePanel(QWidget* AParent, std::unique_ptr<TWinToolBar>& AWinToolBar, std::function<void()> ASave)
{
    auto* panel = new QWidget(AParent);
    auto* box = new QVBoxLayout(panel);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);
    // The panel is both owner and parent, so the bar widget goes with the panel. If the caller's
    // unique_ptr is destroyed first, it deletes the bar itself.
    AWinToolBar = std::make_unique<TWinToolBar>(panel, panel);
    // ASave moves into the handler and runs through RunUserAction; the sender is ignored.
    AWinToolBar->AddBtn(btSave, QStringLiteral("Сохранить"),
                        [ASave = std::move(ASave)](QObject*) { RunUserAction(ASave); });
    // Added first, so the bar sits at the top of the column, which has no margins and no spacing.
    box->addWidget(AWinToolBar->ToolBar());
    return panel;
}
