#include "config/strict_json.h"

#include <cstdint>
#include <string>
#include <vector>

using json = nlohmann::json;

// Builds the value like nlohmann's own DOM parser, but notices repeated keys.
class StrictJson::Builder : public nlohmann::json_sax<json> {
public:
    explicit Builder(StrictJson& out) : out_(out) {}

    bool null() override { return add(json(nullptr)); }
    bool boolean(bool v) override { return add(json(v)); }
    bool number_integer(number_integer_t v) override {
        // The lexer gives signed integers only for a leading minus, so "-0"
        // lands here as 0; keep it a negative number, not an unsigned zero.
        return v == 0 ? add(json(-0.0)) : add(json(v));
    }
    bool number_unsigned(number_unsigned_t v) override { return add(json(v)); }
    bool number_float(number_float_t v, const string_t&) override { return add(json(v)); }
    bool string(string_t& v) override { return add(json(std::move(v))); }
    bool binary(binary_t&) override { return false; }
    bool start_object(std::size_t) override {
        stack_.push_back(add_slot(json(json::value_t::object)));
        return true;
    }
    bool key(string_t& k) override {
        auto& object = stack_.back()->get_ref<json::object_t&>();
        if (object.count(k) != 0) {
            out_.repeating_.insert(&object);
            member_ = &out_.discarded_.emplace_back();
        } else {
            member_ = &object[k];
        }
        return true;
    }
    bool end_object() override {
        stack_.pop_back();
        return true;
    }
    bool start_array(std::size_t) override {
        stack_.push_back(add_slot(json(json::value_t::array)));
        return true;
    }
    bool end_array() override {
        stack_.pop_back();
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& error) override {
        // nlohmann's own sentence ("parse error at line 3, column 5: ..."), without its "[json.exception...] " tag.
        std::string_view text = error.what();
        if (auto tag_end = text.find("] "); text.starts_with("[json.exception.") && tag_end != text.npos)
            text.remove_prefix(tag_end + 2);
        error_ = text;
        return false;
    }

    const std::string& error() const { return error_; }

private:
    bool add(json v) {
        add_slot(std::move(v));
        return true;
    }
    json* add_slot(json v) {
        if (stack_.empty()) {
            out_.value_ = std::move(v);
            return &out_.value_;
        }
        json& parent = *stack_.back();
        if (parent.is_array()) {
            parent.get_ref<json::array_t&>().push_back(std::move(v));
            return &parent.get_ref<json::array_t&>().back();
        }
        *member_ = std::move(v);
        return member_;
    }

    StrictJson& out_;
    std::vector<json*> stack_;
    json* member_ = nullptr;
    std::string error_;
};

Result<StrictJson> StrictJson::parse(std::string_view text) {
    // nlohmann skips a leading byte order mark on its own; the file format does not allow one.
    if (!text.empty() && static_cast<unsigned char>(text.front()) == 0xEF)
        return Result<StrictJson>::failure("a byte order mark before the JSON value");
    // nlohmann's lexer takes a NUL byte for the end of the input and would ignore
    // whatever follows it; no JSON text holds a raw NUL.
    if (text.find('\0') != std::string_view::npos) return Result<StrictJson>::failure("a NUL byte in the text");
    StrictJson result;
    Builder builder(result);
    if (!json::sax_parse(text.begin(), text.end(), &builder, json::input_format_t::json, true, false))
        return Result<StrictJson>::failure(builder.error().empty() ? "not exactly one JSON value" : builder.error());
    return Result<StrictJson>::success(std::move(result));
}

bool StrictJson::repeats_a_key(const json& object) const {
    return object.is_object() && repeating_.count(&object.get_ref<const json::object_t&>()) != 0;
}
