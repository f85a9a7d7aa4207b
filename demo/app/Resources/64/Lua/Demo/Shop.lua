-- The shop link: a "商店 shop" button on the Top layer whose click asks for the shop page,
-- which the shell opens only behind the parental gate (a grown-up answers a x b). The demo
-- clicks the link itself, as a tap would, and the gate opens; a person at the window answers
-- it (the desktop host then logs the verified shop page) or closes it. The demo waits for the
-- gate to close for QB_DEMO_SHOP_SECONDS seconds (1 unless set; ./scripts/demo.sh gives a
-- person 30), then closes it itself: a script can close the gate but never pass it.
local Flow = require("Demo.Flow")
local Check = Flow.Check

local Shop = {}

Shop.Url = "https://shop.quillbay.example/mall/letters"

function Shop.Run(say)
  local ui = Check(Framework.UILayerManager.instance, "no UI layer manager")
  local native = Check(Tovik.NativeManager.instance, "no native manager")
  local Gate = Tovik.ParentShopGate

  local link = Engine.GameObject("ShopLink", Engine.RectTransform, Engine.Image)
  ui:GetLayer(Framework.UILayerName.Top):AddChild(link.transform, false)
  link.transform.sizeDelta = Engine.Vector2(220, 80)
  link.transform.anchoredPosition = Engine.Vector2(0, -200)
  link:GetComponent("Image").color = Engine.Color(0.95, 0.55, 0.15, 1)
  local label = Engine.GameObject("Label", Engine.RectTransform, Engine.Text)
  label.transform:SetParent(link.transform, false)
  label.transform.sizeDelta = Engine.Vector2(220, 80)
  local text = label:GetComponent("Text")
  text.text = "商店 shop"
  text.fontSize = 36
  text.alignment = Engine.TextAnchor.MiddleCenter
  text.color = Engine.Color(1, 1, 1, 1)
  text.raycastTarget = false
  local asked = 0
  Framework.SceneObjectUtil.AddComponent(link, Framework.ClickTrigger):AddClickListener(function()
    asked = asked + 1
    native:ShowShopWebView(Shop.Url, "商店")
  end)

  -- A tap on the link, through the event system.
  local events = Check(Engine.EventSystem.current, "no event system")
  local x, y = Engine.Screen.width / 2, Engine.Screen.height / 2 - 200 * Engine.Screen.height / ui.height
  events:PointerDown(0, x, y)
  events:PointerUp(0, x, y)
  Check(asked == 1, "the shop link did not take the tap")
  Check(Gate.IsOpen and native:IsParentShopGateOpen(), "the shop link opened no parental gate")
  -- A second request while the gate is open is dropped.
  native:ShowShopWebView(Shop.Url, "商店")
  say("shop: the parental gate is open in front of " .. Shop.Url .. " (answer it in the window, or Escape)")

  local seconds = tonumber(os.getenv("QB_DEMO_SHOP_SECONDS") or "") or 1
  local started = Engine.Time.realtimeSinceStartup
  while Gate.IsOpen and Engine.Time.realtimeSinceStartup - started < seconds do coroutine.step() end
  local answered = not Gate.IsOpen
  if not answered then Gate.Cancel() end
  local frames = 0
  while Gate.IsOpen and frames < Flow.MaxFrames do
    coroutine.step()
    frames = frames + 1
  end
  Check(not Gate.IsOpen, "the parental gate did not close")
  Engine.Object.Destroy(link)
  say(answered and "shop: the gate was answered (a verified shop page is in the host's log; closed: nothing opens)"
    or string.format("shop: nobody answered the gate in %g s; the demo closed it and the shop stays shut", seconds))
end

return Shop
