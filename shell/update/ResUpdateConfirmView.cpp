/*
 * Show stores the texts and the callback before it starts the load, so that they are in place
 * whenever OnShown runs and copies them into the instantiated template. A click then goes through
 * Answer, which also closes the dialog.
 */
#include "shell/update/ResUpdateConfirmView.h"

namespace ResUpdate {

void ResUpdateConfirmView::Show(const std::string& title, const std::string& content, const std::string& confirmName,
                                const Callback& onConfirm) {
    _title = title;
    _content = content;
    _confirmName = confirmName;
    _onConfirm = onConfirm;
    Load();
}

void ResUpdateConfirmView::OnShown() {
    _txtContent = Child<engine::Text>("Text", "Dialog/Text");
    _txtTitle = Child<engine::Text>("Text", "Dialog/Txt_Title");
    _txtConfirm = Child<engine::Text>("Text", "Dialog/Button/Text");
    SetText(_txtContent, _content);
    SetText(_txtTitle, _title);
    if (!_confirmName.empty()) SetText(_txtConfirm, _confirmName);
    // The cast is needed because shared_from_this yields the base type, while the handler is a
    // method of this class.
    auto self = std::static_pointer_cast<ResUpdateConfirmView>(shared_from_this());
    ListenClick(Child<engine::SceneObject>("object", "Dialog/Button"),
                engine::Delegate<void(const engine::ValueList&)>::BindWeak<&ResUpdateConfirmView::OnConfirmClick>(self));
}

void ResUpdateConfirmView::OnConfirmClick(const engine::ValueList&) { Answer(_onConfirm); }

}  // namespace ResUpdate
