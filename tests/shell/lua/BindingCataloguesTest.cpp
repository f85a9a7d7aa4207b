// The catalogues as the scripts see them: the maps and lists they hand out are live views
// (a change on either side is seen on the other), lookups, merges, the version test, the file
// form round trip through Lua strings, and errors.
#include <string>

#include <gtest/gtest.h>

#include "shell/res/AddonPackData.h"
#include "shell/res/BindingsFiles.h"
#include "shell/res/ResDependData.h"
#include "shell/res/ResPathData.h"
#include "tests/shell/lua/LuaHostTestSupport.h"

namespace {

// Needs no folder on disk: the catalogues are filled by the scripts or the host and encoded to
// strings, so binding the types is the whole set-up.
class BindingCataloguesTest : public ::testing::Test, protected luahost_test::BindingState {
protected:
    void SetUp() override { Framework::BindFiles(lua); }
};

TEST_F(BindingCataloguesTest, ResPathDataMapIsLive) {
    // The host keeps its own shared_ptr to the object it pushes, so the checks after the script
    // read the very object the script changed.
    auto data = std::make_shared<Framework::ResPathData>();
    engine::script::Push(lua.L(), data);
    lua_setglobal(lua.L(), "paths");
    // `all` is fetched while the map is still empty and never fetched again, so each later assert
    // on it proves a live view. The merge lets the incoming side win: 'ui/a.png' goes from 'ui.ab'
    // to 'other.ab'. An unknown name gives an empty string, not nil.
    Exec(R"(
        local all = paths:GetAllDatas()
        assert(all.Count == 0)
        paths:AddBundleName('ui/a.png', 'ui.ab')
        assert(all.Count == 1 and all['ui/a.png'] == 'ui.ab')
        all:set_Item('ui/b.png', 'ui.ab')
        assert(paths:GetBundleName('ui/b.png') == 'ui.ab')
        assert(paths:GetBundleName('none') == '')
        assert(paths:ContainsBundleName('ui.ab') and not paths:ContainsBundleName('x.ab'))
        local other = Framework.ResPathData()
        other:AddBundleName('ui/a.png', 'other.ab')
        paths:Add(other)
        assert(all['ui/a.png'] == 'other.ab')
    )");
    EXPECT_EQ(data->GetAllDatas().at("ui/b.png"), "ui.ab");
    EXPECT_EQ(data->GetAllDatas().at("ui/a.png"), "other.ab");
    // The opposite direction: a host write made after the script ran must show up in the next
    // chunk.
    data->AddBundleName("host.png", "host.ab");
    Exec("assert(paths:GetAllDatas()['host.png'] == 'host.ab')");
    EXPECT_NE(ErrorOf("paths:Add('x')").find("Add"), std::string::npos);
    EXPECT_NE(ErrorOf("paths:AddBundleName('a', 5)").find("bad argument #2 to 'AddBundleName' (string expected, got"),
              std::string::npos);
}

TEST_F(BindingCataloguesTest, ResDependDataListsAreLiveOrNil) {
    // The list grows b, c (the second 'b.ab' is ignored), then d, then e, which makes 4. Once b.ab
    // depends on c.ab, a.ab reaches c.ab through b.ab, so RemoveRedundantDepends() drops the
    // direct entry. Adding an empty list creates no entry, so GetDepends() still gives nil. `deps`
    // is global for the error checks below.
    Exec(R"(
        deps = Framework.ResDependData()
        assert(deps:GetDepends('a.ab') == nil)
        deps:AddDepend('a.ab', 'b.ab')
        deps:AddDepend('a.ab', {'c.ab', 'b.ab'})
        local list = deps:GetDepends('a.ab')
        assert(list.Count == 2 and list[0] == 'b.ab' and list[1] == 'c.ab')
        deps:AddDepend('a.ab', 'd.ab')
        assert(list.Count == 3)
        list:Add('e.ab')
        assert(deps:GetAllDependData()['a.ab'].Count == 4)
        deps:AddDepend('b.ab', {'c.ab'})
        deps:RemoveRedundantDepends()
        assert(not list:Contains('c.ab'))
        deps:AddDepend('empty.ab', {})
        assert(deps:GetDepends('empty.ab') == nil)
        local copy = Framework.ResDependData()
        copy:Decode(deps:Encode())
        assert(copy:GetDepends('a.ab').Count == list.Count)
    )");
    // Argument numbers leave out self, so the first value after the colon is #1.
    EXPECT_NE(ErrorOf("deps:GetDepends(1)").find("bad argument #1 to 'GetDepends' (string expected, got"),
              std::string::npos);
    // Called with a dot, the string lands in the self position and is refused there, before any
    // argument is looked at.
    EXPECT_NE(ErrorOf("deps.GetDepends('a.ab')").find("bad self to 'GetDepends'"), std::string::npos);
    EXPECT_NE(ErrorOf("deps:Decode('not msgpack')").find("test:1:"), std::string::npos);
}

TEST_F(BindingCataloguesTest, AddonPackDataKeepsKeyOrderAndComparesVersions) {
    // Versions compare as numbers: '13' covers '9' although it sorts before it as text, and does
    // not cover '14'. An empty or absent wanted version asks only whether the pack is there.
    // Adding 'stories' again replaces '12' by '13' but keeps its first place, and `keys` shrinks
    // with RemovePack() because it is live. `bad` hands the object to the next chunk.
    Exec(R"(
        local packs = Framework.AddonPackData()
        packs:AddPack('stories', '12')
        packs:AddPack('songs', '123456789')
        packs:AddPack('stories', '13')
        local keys = packs:GetAllPackageKey()
        assert(keys.Count == 2 and keys[0] == 'stories' and keys[1] == 'songs')
        assert(packs:GetAllPackData()['stories'] == '13')
        assert(packs:ContainsPack('stories', '9') and not packs:ContainsPack('stories', '14'))
        assert(packs:ContainsPack('songs', '99') and packs:ContainsPack('stories', ''))
        assert(packs:ContainsPack('stories') and not packs:ContainsPack('none', '1'))
        packs:RemovePack('stories')
        assert(keys.Count == 1 and keys[0] == 'songs')
        local image = packs:Encode()
        assert(type(image) == 'string')
        local back = Framework.AddonPackData()
        back:Decode(image)
        assert(back:GetAllPackageKey()[0] == 'songs')
        bad = packs
    )");
    // Both calls share one chunk, so the check holds whichever of them raises over the non-numeric
    // '1a'.
    EXPECT_NE(ErrorOf("bad:AddPack('x', '1a') bad:ContainsPack('x', '2')").find("test:1:"), std::string::npos);
}

}  // namespace
