#pragma once
// The two-button dialog of the resource update: a title, a content text, a confirm button
// ("Dialog/Btn_Confirm") and a cancel button ("Dialog/Btn_Cancel"). Pressing one calls its
// callback and then closes the dialog. Used once.
#include <memory>
#include <string>

#include "shell/update/ResUpdateDialog.h"

namespace ResUpdate {

class ResUpdateSelectView : public ResUpdateDialog {
public:
    static inline const std::string Url = "Assets/Tovik/Res/View/System/SelectView.prefab";

    ResUpdateSelectView() : ResUpdateDialog("ResUpdateSelectView", Url) {}

    // An empty confirmName or cancelName keeps the label the template carries.
    void Show(const std::string& title, const std::string& content, const std::string& confirmName,
              const std::string& cancelName, const Callback& onConfirm, const Callback& onCancel);

private:
    void OnShown() override;
    void OnConfirmClick(const engine::ValueList& args);
    void OnCancelClick(const engine::ValueList& args);

    std::string _content;
    std::string _confirmName;
    std::string _cancelName;
    std::string _title;
    Callback _onConfirm;
    Callback _onCancel;
    ViewChild<engine::Text> _txtContent;
    ViewChild<engine::Text> _txtConfirm;
    ViewChild<engine::Text> _txtCancel;
    ViewChild<engine::Text> _txtTitle;
};

}  // namespace ResUpdate
