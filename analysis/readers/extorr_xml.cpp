#include "analysis/readers/extorr_xml.h"

#include <cctype>

#include "analysis/readers/reader_text.h"

namespace molvane::reading {

std::optional<std::string_view> XmlAttribute(std::string_view xml, std::string_view name)
{
    for (std::size_t at = xml.find(name); at != std::string_view::npos; at = xml.find(name, at + 1)) {
        if (at == 0 || !(IsBlank(xml[at - 1]) || xml[at - 1] == '\n'))
            continue;
        std::size_t eq = at + name.size();
        while (eq < xml.size() && IsBlank(xml[eq]))
            ++eq;
        if (eq + 1 >= xml.size() || xml[eq] != '=')
            continue;
        std::size_t quote = eq + 1;
        while (quote < xml.size() && IsBlank(xml[quote]))
            ++quote;
        if (quote >= xml.size() || (xml[quote] != '"' && xml[quote] != '\''))
            continue;
        const std::size_t close = xml.find(xml[quote], quote + 1);
        if (close == std::string_view::npos)
            return std::nullopt;
        return xml.substr(quote + 1, close - quote - 1);
    }
    return std::nullopt;
}

std::string ExtorrUnit(std::string_view xml)
{
    std::string attribute;
    for (std::size_t at = xml.find('<'); at != std::string_view::npos; at = xml.find('<', at + 1)) {
        std::size_t end = at + 1;
        while (end < xml.size() && (std::isalnum(static_cast<unsigned char>(xml[end])) || xml[end] == '_' ||
                                    xml[end] == ':' || xml[end] == '-' || xml[end] == '.'))
            ++end;
        const std::string_view name = xml.substr(at + 1, end - at - 1);
        const std::size_t close = xml.find('>', end);
        if (close == std::string_view::npos)
            break;
        const std::string_view inside = xml.substr(end, close - end);
        if (ContainsNoCase(name, "unit") && (inside.empty() || inside.back() != '/')) {
            const std::size_t next = xml.find('<', close);
            const std::string_view content = Trim(xml.substr(close + 1, next - close - 1));
            if (!content.empty() && content.find('\n') == std::string_view::npos &&
                content.find('\r') == std::string_view::npos) {
                if (std::string unit = NormalUnit(content); !unit.empty())
                    return unit;
            }
        }
        if (attribute.empty()) {
            // name="value" pairs inside the tag; each character is looked at
            // once, however the tag is made.
            std::size_t from = 0;
            for (std::size_t eq = inside.find('='); eq != std::string_view::npos; eq = inside.find('=', from)) {
                std::size_t valueStart = eq + 1;
                while (valueStart < inside.size() && IsBlank(inside[valueStart]))
                    ++valueStart;
                if (valueStart >= inside.size() || (inside[valueStart] != '"' && inside[valueStart] != '\'')) {
                    from = eq + 1;
                    continue;
                }
                const std::size_t valueEnd = inside.find(inside[valueStart], valueStart + 1);
                if (valueEnd == std::string_view::npos)
                    break;
                std::size_t nameEnd = eq;
                while (nameEnd > from && IsBlank(inside[nameEnd - 1]))
                    --nameEnd;
                std::size_t nameStart = nameEnd;
                while (nameStart > from && !IsBlank(inside[nameStart - 1]))
                    --nameStart;
                if (ContainsNoCase(inside.substr(nameStart, nameEnd - nameStart), "unit")) {
                    attribute = NormalUnit(inside.substr(valueStart + 1, valueEnd - valueStart - 1));
                    if (!attribute.empty())
                        break;
                }
                from = valueEnd + 1;
            }
        }
        at = close;
    }
    return attribute;
}

ExtorrBlockMode ExtorrModeOf(std::string_view xml)
{
    const std::optional<std::string_view> mode = XmlAttribute(xml, "Mode");
    if (!mode)
        return ExtorrBlockMode::Unsaid;
    return EqualsNoCase(Trim(*mode), "Trend") ? ExtorrBlockMode::Trend : ExtorrBlockMode::Sweep;
}

}  // namespace molvane::reading
