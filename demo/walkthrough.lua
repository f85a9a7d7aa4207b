-- The demo's walkthrough: plays the lesson app as a child and a parent would, through the
-- device's input (`quillbay run demo/app --script demo/walkthrough.lua`; scripts/demo.sh runs
-- it without a window). Every screen is visited: home, the letters lesson (a card tapped and its
-- word heard, a wrong card and the right card dragged onto the picture), the parents' corner
-- through the parental gate (answered by reading its question, as a grown-up does), the shop
-- link through the gate again, the child's name typed, and last Escape on the home screen, whose
-- question is confirmed.
-- QB_WALK_SHOTS names a folder for a screenshot of each screen.
local shots = walk.getenv("QB_WALK_SHOTS")
local function Shot(name)
  if shots and shots ~= "" then
    walk.wait(3)   -- the screen's tweens and fades settle
    walk.screenshot(shots .. "/" .. name .. ".png")
    walk.wait(1)
  end
end

-- Waits for a line of the app's log that was not there before.
local function Expect(text, frames)
  local before = walk.log_count(text)
  return function()
    walk.wait_until(text, function() return walk.log_count(text) > before end, frames or 150)
  end
end

-- Answers the parental gate on screen: reads a x b and taps the product's digits.
local function AnswerGate()
  local a = walk.wait_for("Panel/FactorA")
  walk.wait_until("the gate's question", function() return walk.find("Panel/FactorA").text ~= "" end)
  walk.wait(12)   -- the gate fades in before it takes digits
  local product = tonumber(walk.find("Panel/FactorA").text) * tonumber(walk.find("Panel/FactorB").text)
  for digit in tostring(product):gmatch("%d") do walk.tap("Panel/Digit" .. digit) end
  walk.wait_until("the gate to close", function() return not walk.find("Panel/FactorA") end)
  return product
end

-- 1. Home: the first page of lessons; a swipe to the second (locked lessons) and back.
walk.wait_for("Tile_Letters", 900)
Shot("home")
local pages = walk.find("Home/Lessons")
local paged = Expect("lesson: lesson page 2")
walk.drag(pages.x + 300, pages.y, pages.x - 300, pages.y, 10)
paged()
Shot("home-page2")
local back = Expect("lesson: lesson page 1")
walk.drag(pages.x - 300, pages.y, pages.x + 300, pages.y, 10)
back()

-- 2. The letters lesson: tap a card, hear it; then drag a wrong and the right card.
-- In by the welcome line's link, "开始识字", the right end of the line.
local opened = Expect("lesson: screen letters")
local welcome = walk.find("Home/Welcome")
walk.tap(welcome.x + welcome.width / 2 - 60, welcome.y)
opened()
local target = walk.wait_for("Letters/Target_日")
Shot("letters")
local spoke = Expect("lesson: spoke 山 shān")
walk.tap("Letters/Card_山")
spoke()
local wrong = Expect("lesson: wrong: 月 is not the sun")
walk.drag("Letters/Card_月", "Letters/Target_日", 12)
wrong()
walk.wait(40)   -- the wrong card shakes and slides back
local right = Expect("lesson: right: 日 on the sun")
walk.drag("Letters/Card_日", "Letters/Target_日", 12)
right()
Shot("letters-right")
walk.wait_for("Letters/Target_月", 120)   -- the next round

-- 3. Back home, and into the parents' corner through the gate.
local home = Expect("lesson: screen home")
walk.tap("Letters/Btn_Back")
home()
walk.wait_for("Tile_Parents")
walk.tap("Tile_Parents")
walk.wait_for("Panel/FactorA")
Shot("gate")
local answer = AnswerGate()
walk.wait_for("Parents/Btn_Shop", 120)
-- The birthday: the year wheel dragged up by two rows (a later year), the day wheel down by one.
local birthday = Expect("lesson: the birthday is")
local year = walk.wait_for("Parents/Birthday/DateTimePicker/Year")
walk.drag(year.x, year.y, year.x, year.y + 62, 12)
walk.wait(20)
local day = walk.find("Parents/Birthday/DateTimePicker/Day")
walk.drag(day.x, day.y, day.x, day.y - 30, 12)
birthday()
-- The child's name, typed into its field; enter keeps it.
local named = Expect("lesson: the child's name is 小明")
walk.tap("Parents/ChildName/NameField")
local typed = walk.find("Parents/ChildName/NameField/Text").text or ""
for _ in typed:gmatch("[%z\1-\127\194-\244][\128-\191]*") do walk.text_key("backspace") end   -- a name from before
walk.type("小明")
Shot("parents-keyboard")   -- with --touch-keyboard the field stands above the keyboard panel
walk.text_key("return")
named()
Shot("parents")

-- 4. The shop link: the gate again, then the host's web-page service.
walk.tap("Parents/Btn_Shop")
local shopAnswer = AnswerGate()

-- 5. Home (which greets the child by name), Escape, and yes to the question.
home = Expect("lesson: screen home")
walk.key("escape")
home()
walk.wait_until("the greeting", function() return walk.find("Home/Welcome").text:find("小明", 1, true) end)
local stars = walk.find("Home/Stars").text
walk.key("escape")
walk.wait_for("QuitDialog/Dialog/Btn_Confirm")
Shot("quit")
walk.done_when_quit(string.format("every screen visited (home and its two pages, letters, gate, parents, shop), gate answered %d and %d, "
  .. "the drag matched, the birthday set, the name typed, stars %s", answer, shopAnswer, stars))
walk.tap("QuitDialog/Dialog/Btn_Confirm")
walk.wait(60)
error("the app did not quit after the question was confirmed")
