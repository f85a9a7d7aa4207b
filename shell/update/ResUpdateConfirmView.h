#pragma once
// The one-button dialog of the resource update: a title, a content text and a confirm button
// ("Dialog/Button"). Pressing it calls onConfirm and then closes the dialog. Used once.
#include <memory>
#include <string>

#include "shell/update/ResUpdateDialog.h"

namespace ResUpdate {

class ResUpdateConfirmView : public ResUpdateDialog {
public:
    static inline const std::string Url = "Assets/Tovik/Res/UI/Modules/CommonView/System/ConfirmView.prefab";

    ResUpdateConfirmView() : ResUpdateDialog("ResUpdateConfirmView", Url) {}

    // An empty confirmName keeps the label the template carries.
    void Show(const std::string& title, const std::string& content, const std::string& confirmName,
              const Callback& onConfirm);

private:
    void OnShown() override;
    void OnConfirmClick(const engine::ValueList& args);

    std::string _content;
    std::string _confirmName;
    std::string _title;
    Callback _onConfirm;
    ViewChild<engine::Text> _txtContent;
    ViewChild<engine::Text> _txtConfirm;
    ViewChild<engine::Text> _txtTitle;
};

}  // namespace ResUpdate
