/*
 * Writes values and display objects to the debug console, creates texts and native input fields
 * with missing settings filled in, and converts colours and times. A print call first joins its
 * values into one line, then walks them again to dump non-empty structures and objects below it.
 * The styled text factories resolve the style before creating the object, then set colour and
 * anchors on it. Colours pass through one conversion from 0–255 to 0–1. Between calls only the
 * writer's last file name is remembered.
 */
#include "app/libs/core/extend.h"

#include "app/libs/AppContext.h"
#include "engine/Engine.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>

namespace kalvo {

// ---- Console writer ------------------------------------------------------------------------

namespace {

// dump() starts at depth 1, so fields appear at depths 1 to 6; a non-empty structure found at
// depth 6 is written as {...}, because 6 + 1 reaches this limit.
constexpr int maxDumpDepth = 7;

std::string numberText(const Value& number)
{
    // Integers skip the conversion to double, which would lose digits beyond 2^53.
    if (number.is_number_integer())
        return number.dump();
    const double d = number.get<double>();
    // Whole doubles print without a fraction or exponent, 3.0 as "3". The finite and size checks
    // come before the cast, which is undefined for values long long cannot hold.
    if (std::isfinite(d) && d == std::floor(d) && std::abs(d) < 1e15)
        return std::to_string(static_cast<long long>(d));
    char buffer[32];
    // Fourteen digits hide binary rounding: 0.1 + 0.2 prints as "0.3".
    std::snprintf(buffer, sizeof buffer, "%.14g", d);
    return buffer;
}

std::string kindName(engine::ObjectKind kind)
{
    switch (kind) {
    case engine::ObjectKind::Group: return "Group";
    case engine::ObjectKind::Container: return "Container";
    case engine::ObjectKind::Rect: return "Rect";
    case engine::ObjectKind::RoundedRect: return "RoundedRect";
    case engine::ObjectKind::Line: return "Line";
    case engine::ObjectKind::Image: return "Image";
    case engine::ObjectKind::Sprite: return "Sprite";
    case engine::ObjectKind::Text: return "Text";
    case engine::ObjectKind::Native: return "Native";
    }
    return "Object";
}

std::string objectText(const engine::DisplayObject& object)
{
    const auto box = object.localBounds();
    char buffer[160];
    // The size counts only the object's own scale, not its ancestors' or its rotation: a box 100
    // wide at xScale 0.5 prints as 50.
    std::snprintf(buffer, sizeof buffer, "%s (%g, %g) %g x %g", kindName(object.kind()).c_str(), object.x, object.y, box.width() * object.xScale, box.height() * object.yScale);
    return buffer;
}

// Gives a structure's kind only; its contents are left to dump().
std::string inlineText(const Value& value)
{
    if (value.is_string())
        return value.get<std::string>();
    if (value.is_number())
        return numberText(value);
    if (value.is_boolean())
        return value.get<bool>() ? "true" : "false";
    if (value.is_null())
        return "nil";
    return value.is_array() ? "list" : "table";
}

// Recurses through `field` for nested structures. Needs an array or object, since key() throws on
// other kinds. At depth 1, {"a": [5]} gives "  a = {", "    [1] = 5" and "  }".
void dump(engine::Console& console, const Value& value, int depth)
{
    const std::string indent(static_cast<size_t>(2 * depth), ' ');
    auto field = [&](const std::string& key, const Value& item) {
        if (item.is_structured() && !item.empty()) {
            if (depth + 1 >= maxDumpDepth) {
                console.write(indent + key + " = {...}");
                return;
            }
            console.write(indent + key + " = {");
            dump(console, item, depth + 1);
            console.write(indent + "}");
        } else if (item.is_structured()) {
            console.write(indent + key + " = {}");
        } else if (item.is_string()) {
            // Quotes tell the text "5" from the number 5; quotes inside the text are not escaped.
            console.write(indent + key + " = \"" + item.get<std::string>() + "\"");
        } else {
            console.write(indent + key + " = " + inlineText(item));
        }
    };
    if (value.is_array()) {
        for (size_t i = 0; i < value.size(); ++i)
            field("[" + std::to_string(i + 1) + "]", value[i]);
    } else {
        for (auto it = value.begin(); it != value.end(); ++it)
            field(it.key(), it.value());
    }
}

void dumpObject(engine::Console& console, const engine::DisplayObject& object)
{
    char buffer[200];
    // snprintf bounds the line, so a very long name is cut short.
    std::snprintf(buffer, sizeof buffer, "  x = %g, y = %g, xScale = %g, yScale = %g, rotation = %g, alpha = %g, isVisible = %s, name = \"%s\"", object.x, object.y, object.xScale, object.yScale, object.rotation, object.alpha, object.isVisible ? "true" : "false", object.name.c_str());
    console.write(objectText(object));
    console.write(buffer);
}

}

void DebugWriter::operator()(std::initializer_list<PrintValue> values, std::source_location where)
{
    // Skips all formatting, though the caller has already built the PrintValues, copying any
    // dynamic value.
    if (!m_enabled)
        return;
    const std::string file = std::filesystem::path(where.file_name()).stem().string();
    // The name starts empty, so the first call writes an empty line too. Only the stem is
    // compared: a header and a source file of the same name count as one.
    if (file != m_lastFile) {
        m_console.write("");
        m_lastFile = file;
    }
    std::string line = " " + file + " " + std::to_string(where.line()) + ": \t";

    // Only a lone empty structure gets this line; among several values it shows just as "list" or
    // "table".
    if (values.size() == 1) {
        if (auto* only = std::get_if<Value>(&values.begin()->value()); only && only->is_structured() && only->empty()) {
            m_console.write(line + "'" + inlineText(*only) + "' = {} - empty table");
            return;
        }
    }
    for (auto& v : values) {
        if (auto* value = std::get_if<Value>(&v.value()))
            line += inlineText(*value);
        else if (auto* object = std::get_if<const engine::DisplayObject*>(&v.value()))
            line += *object ? objectText(**object) : "nil";
        else
            line += "nil";
        line += '\t';
    }
    m_console.write(line);
    // A second pass keeps the summary on one line, with the dumps following in argument order.
    for (auto& v : values) {
        if (auto* value = std::get_if<Value>(&v.value()); value && value->is_structured() && !value->empty())
            dump(m_console, *value, 1);
        else if (auto* object = std::get_if<const engine::DisplayObject*>(&v.value()); object && *object)
            dumpObject(m_console, **object);
    }
}

// ---- Texts ---------------------------------------------------------------------------------

namespace {

// The match is exact and case-sensitive: "Left" gives 0.5, as an empty word does.
double anchorFor(std::string_view word, std::string_view low, std::string_view high)
{
    if (word == low)
        return 0;
    if (word == high)
        return 1;
    return 0.5;
}

struct ResolvedStyle {
    std::string fontName;
    double fontSize;
    ColorList color;
};

// Each field falls back on its own: a style with only a size keeps it and takes the default font
// and colour.
ResolvedStyle resolve(AppContext& context, const TextStyle& style)
{
    return {
        style.fontName.value_or(context.engine.display().systemFont),
        style.fontSize.value_or(10),
        style.color.value_or(ColorList { 255, 255, 255, 255 }),
    };
}

void fill(engine::DisplayObject& object, const ColorList& color)
{
    const auto c = unpackColor(color);
    object.setFillColor(c[0], c[1], c[2], c[3]);
}

bool containsItalic(std::string_view fontName)
{
    std::string lower(fontName);
    // The unsigned char parameter matters: tolower is undefined for negative values, which bytes
    // of a non-ASCII name may be.
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower.find("italic") != std::string::npos;
}

}

engine::Text& newText(AppContext& context, engine::Group* parent, std::string text, double x, double y, const TextStyle& style, std::string_view alignX, std::string_view alignY)
{
    auto& display = context.engine.display();
    const ResolvedStyle s = resolve(context, style);
    // Rounding goes towards positive infinity: 10.2 becomes 11, -10.8 becomes -10.
    auto& object = display.newText(parent ? *parent : display.stage(), std::move(text), std::ceil(x), std::ceil(y), s.fontName, s.fontSize);
    fill(object, s.color);
    object.anchorX = anchorFor(alignX, "left", "right");
    object.anchorY = anchorFor(alignY, "top", "bottom");
    return object;
}

engine::Text& newText(AppContext& context, std::string text, double x, double y, std::string fontName, double fontSize)
{
    auto& display = context.engine.display();
    return display.newText(display.stage(), std::move(text), x, y, std::move(fontName), fontSize);
}

engine::Text& newTextMulti(AppContext& context, engine::Group* parent, std::string text, double x, double y, double width, double height, const TextStyle& style, std::string_view alignX, std::string_view alignY)
{
    auto& display = context.engine.display();
    const ResolvedStyle s = resolve(context, style);
    // Tests the resolved name, so a default font counts too, and must run before the text is moved
    // away.
    if (containsItalic(s.fontName))
        text += ' ';
    // Falls back to centre just as anchorFor does, so the lines and the box agree.
    const engine::TextAlign align = alignX == "left" ? engine::TextAlign::left : alignX == "right" ? engine::TextAlign::right : engine::TextAlign::center;
    auto& object = display.newMultilineText(parent ? *parent : display.stage(), std::move(text), std::round(x), std::round(y), width, height, s.fontName, s.fontSize, align);
    fill(object, s.color);
    object.anchorX = anchorFor(alignX, "left", "right");
    object.anchorY = anchorFor(alignY, "top", "bottom");
    return object;
}

// ---- Native text fields --------------------------------------------------------------------

ScaledTextField newScaledTextField(AppContext& context, engine::Group* parent, double x, double y, double width, double fontSize)
{
    auto& engine = context.engine;
    auto& display = engine.display();
    const auto& device = engine.device();
    const double textHeight = display.measurer().measure({ .text = "X", .fontName = display.systemFont, .fontSize = fontSize }).height;

    // The native font is sized in screen points, the layout in content units.
    const double scale = display.contentScale;
    // With fontSize 20, scale 0.5 and an Android density of 320, the size becomes 40 and the
    // margin 10; the ratio of 2 then makes them 20 and 20.
    double nativeSize = fontSize / scale;
    double margin = 20 * scale;
    double ratio = 1;
    if (device.platform == engine::PlatformKind::ios)
        ratio = (device.model == "iPad" || device.model == "iPad Simulator") ? device.pixelWidth / 768.0 : device.pixelWidth / 320.0;
    else if (device.platform == engine::PlatformKind::android)
        ratio = device.densityDpi / 160.0;
    // A device reporting zero width or density would otherwise cause a division by zero; the
    // unadjusted values are kept instead.
    if (ratio > 0) {
        nativeSize /= ratio;
        margin *= ratio;
    }

    auto& field = engine.native().newTextField(parent ? *parent : display.stage().overlay(), x, y, width, textHeight + margin);
    field.fontSize = nativeSize;
    return { field, nativeSize };
}

// ---- Colours, dates ------------------------------------------------------------------------

std::array<double, 4> unpackColor(const ColorList& color)
{
    // Starting from ones makes missing components full: {60, 80, 120} gives about 0.24, 0.31, 0.47
    // and an alpha of 1. Values are not clamped.
    std::array<double, 4> components { 1, 1, 1, 1 };
    for (size_t i = 0; i < 4 && i < color.size(); ++i)
        components[i] = color[i] / 255.0;
    return components;
}

engine::Color toColor(const ColorList& color)
{
    // The explicit casts are needed because braces reject narrowing from double to float.
    const auto c = unpackColor(color);
    return { float(c[0]), float(c[1]), float(c[2]), float(c[3]) };
}

std::optional<std::array<double, 4>> unpackColor(AppContext& context, const Value& color)
{
    if (!color.is_array()) {
        // The location default is taken here, so the console line names this file, not the
        // caller's.
        context.print({ "WARNING! pass table to table.unpackColor  " });
        return std::nullopt;
    }
    ColorList list;
    for (auto& component : color) {
        if (list.size() == 4)
            break;
        // A component that is no number holds its place as 255: [255, "x", 0] gives 1, 1, 0, 1.
        list.push_back(component.is_number() ? component.get<double>() : 255);
    }
    return unpackColor(list);
}

namespace {

// The local calendar time of a moment given in seconds; a value no calendar holds (NaN, or
// past the year 9999 either way, as a box's bad data may give) reads as the epoch.
std::tm localCalendarTime(double seconds)
{
    constexpr double latest = 253402300799.0; // 9999-12-31 23:59:59 UTC
    // NaN fails every comparison, so it needs its own test; both tests must precede the cast to
    // time_t.
    if (!std::isfinite(seconds) || std::abs(seconds) > latest)
        seconds = 0;
    // floor, unlike a plain cast, moves times before the epoch to the earlier second: -0.5 becomes
    // -1.
    return engine::localTime(static_cast<std::time_t>(std::floor(seconds)));
}

}

std::string timeAsString(const engine::Clock& clock, std::optional<double> seconds)
{
    // Only an absent value means now; a given 0 is the epoch.
    const std::tm tm = localCalendarTime(seconds.value_or(clock.wallSeconds()));
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%02d:%02d", tm.tm_hour, tm.tm_min);
    return buffer;
}

std::string dateAsString(const engine::Clock& clock, std::optional<double> seconds)
{
    const std::tm tm = localCalendarTime(seconds.value_or(clock.wallSeconds()));
    char buffer[48];
    // tm_year counts from 1900 and tm_mon from 0, so 124 and 0 print as 2024-01.
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
    return buffer;
}

}
