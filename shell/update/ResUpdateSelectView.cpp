/*
 * Show keeps the texts and both callbacks and starts the load, and OnShown fills the template and
 * connects the buttons once it has arrived. Both clicks end in Answer, so the dialog gives one
 * answer and then closes.
 */
#include "shell/update/ResUpdateSelectView.h"

namespace ResUpdate {

void ResUpdateSelectView::Show(const std::string& title, const std::string& content, const std::string& confirmName,
                               const std::string& cancelName, const Callback& onConfirm, const Callback& onCancel) {
    _title = title;
    _content = content;
    _confirmName = confirmName;
    _cancelName = cancelName;
    _onConfirm = onConfirm;
    _onCancel = onCancel;
    Load();
}

void ResUpdateSelectView::OnShown() {
    using Handler = engine::Delegate<void(const engine::ValueList&)>;
    _txtContent = Child<engine::Text>("Text", "Dialog/Text");
    _txtTitle = Child<engine::Text>("Text", "Dialog/Txt_Title");
    _txtConfirm = Child<engine::Text>("Text", "Dialog/Btn_Confirm/Text");
    _txtCancel = Child<engine::Text>("Text", "Dialog/Btn_Cancel/Text");
    SetText(_txtContent, _content);
    SetText(_txtTitle, _title);
    // The label is still looked up when the name is empty, but it is not written, so its absence
    // goes unlogged in that case.
    if (!_confirmName.empty()) SetText(_txtConfirm, _confirmName);
    if (!_cancelName.empty()) SetText(_txtCancel, _cancelName);
    auto self = std::static_pointer_cast<ResUpdateSelectView>(shared_from_this());
    // The handlers hold the dialog weakly. What keeps it alive while it waits for a click is the
    // base class's self reference, so the caller may drop its own pointer.
    ListenClick(Child<engine::SceneObject>("object", "Dialog/Btn_Confirm"),
                Handler::BindWeak<&ResUpdateSelectView::OnConfirmClick>(self));
    ListenClick(Child<engine::SceneObject>("object", "Dialog/Btn_Cancel"),
                Handler::BindWeak<&ResUpdateSelectView::OnCancelClick>(self));
}

// The base class's answered flag covers both buttons: after a confirm, a late click on cancel runs
// no callback, and the other way round.
void ResUpdateSelectView::OnConfirmClick(const engine::ValueList&) { Answer(_onConfirm); }
void ResUpdateSelectView::OnCancelClick(const engine::ValueList&) { Answer(_onCancel); }

}  // namespace ResUpdate
