/*
 * Parses JSON through the library's event interface so that nesting can be limited during the
 * parse. Each event is forwarded to the library's own DOM builder, while the opening and closing
 * events also keep a depth count. Both ParseJson overloads go through the Parse template, which
 * turns a failure of either kind into a discarded value.
 */
#include "engine/core/Json.h"

namespace engine {

namespace {

// The DOM builder of the JSON library, with a count of open arrays and objects: opening one
// more than kMaxJsonDepth stops the parse as an error.
class BoundedDomParser {
public:
    using Dom = nlohmann::detail::json_sax_dom_parser<Json>;
    using string_t = Json::string_t;
    using binary_t = Json::binary_t;
    using number_integer_t = Json::number_integer_t;
    using number_unsigned_t = Json::number_unsigned_t;
    using number_float_t = Json::number_float_t;

    // The false turns exceptions off in the DOM builder, so bad input shows up in is_errored() and
    // is not thrown.
    explicit BoundedDomParser(Json& result) : dom_(result, false) {}

    bool null() { return dom_.null(); }
    bool boolean(bool v) { return dom_.boolean(v); }
    bool number_integer(number_integer_t v) { return dom_.number_integer(v); }
    bool number_unsigned(number_unsigned_t v) { return dom_.number_unsigned(v); }
    bool number_float(number_float_t v, const string_t& s) { return dom_.number_float(v, s); }
    bool string(string_t& v) { return dom_.string(v); }
    bool binary(binary_t& v) { return dom_.binary(v); }
    bool key(string_t& v) { return dom_.key(v); }
    // Open runs first, so a refused container never reaches the DOM builder.
    bool start_object(std::size_t n) { return Open() && dom_.start_object(n); }
    bool end_object() {
        // Depth counts only what is open now: "[[],[]]" peaks at 2, however many siblings follow.
        --depth_;
        return dom_.end_object();
    }
    bool start_array(std::size_t n) { return Open() && dom_.start_array(n); }
    bool end_array() {
        --depth_;
        return dom_.end_array();
    }
    template <class Exception>
    bool parse_error(std::size_t position, const std::string& token, const Exception& ex) {
        failed_ = true;
        return dom_.parse_error(position, token, ex);
    }

    bool failed() const { return failed_ || dom_.is_errored(); }

private:
    bool Open() {
        // The 512th open container passes; the 513th returns false, which makes the library stop
        // reading.
        if (++depth_ <= kMaxJsonDepth) return true;
        failed_ = true;
        return false;
    }

    Dom dom_;
    int depth_ = 0;
    bool failed_ = false;
};

template <class It>
Json Parse(It first, It last) {
    Json result;
    BoundedDomParser sax(result);
    // The true demands that the whole input is one value, so trailing text is an error; the false
    // keeps comments from being accepted.
    const bool ok = Json::sax_parse(first, last, &sax, nlohmann::detail::input_format_t::json, true, false);
    // result may be half built at this point, so it is dropped for a discarded value.
    if (!ok || sax.failed()) return Json(Json::value_t::discarded);
    return result;
}

}  // namespace

Json ParseJson(std::string_view text) { return Parse(text.begin(), text.end()); }

Json ParseJson(std::span<const std::uint8_t> bytes) { return Parse(bytes.begin(), bytes.end()); }

}  // namespace engine
