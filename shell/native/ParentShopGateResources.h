#pragma once
// The parental gate's built-in resources ("ParentShopGate/Background", "wrong", "right",
// "Blur", "Fonts"), made by the build (shell/native/resources/MakeGateResources.cpp) and
// compiled into the program. Registers them with engine::BuiltInResources; calling it again
// does nothing.
namespace Tovik {
void RegisterParentShopGateResources();
}
