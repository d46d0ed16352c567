#pragma once

/*  Expression decomposition for the self-check assertions: REQUIRE (a == b)
    records whether it held and, for the report, the values of both sides
    ("2 == 0"). The comparison is evaluated exactly as written.
*/

#include <cstddef>
#include <sstream>
#include <string>
#include <type_traits>

namespace selfcheck
{

/** What one checked expression gave: whether it held, and its values as text. */
struct ExpressionResult
{
    bool holds = false;
    std::string expansion;
};

//==============================================================================
/** Text of one operand as the report shows it. */
template <typename T>
std::string describeValue (const T& value)
{
    using Plain = std::decay_t<T>;

    if constexpr (std::is_same_v<Plain, bool>)
        return value ? "true" : "false";
    else if constexpr (std::is_same_v<Plain, std::nullptr_t>)
        return "nullptr";
    else if constexpr (std::is_same_v<Plain, const char*> || std::is_same_v<Plain, char*>)
        return value == nullptr ? std::string ("nullptr") : "\"" + std::string (value) + "\"";
    else if constexpr (std::is_same_v<Plain, std::string>)
        return "\"" + value + "\"";
    else if constexpr (std::is_pointer_v<Plain>)
    {
        if (value == nullptr)
            return "nullptr";

        std::ostringstream out;
        out << static_cast<const void*> (value);
        return out.str();
    }
    else if constexpr (std::is_floating_point_v<Plain>)
    {
        // Enough digits to tell apart any two values of the type.
        std::ostringstream out;
        out.precision (std::is_same_v<Plain, float> ? 9 : 17);
        out << value;
        return out.str() + (std::is_same_v<Plain, float> ? "f" : "");
    }
    else if constexpr (std::is_enum_v<Plain>)
        return std::to_string (static_cast<long long> (value));
    else if constexpr (std::is_arithmetic_v<Plain>)
        return std::to_string (value);
    else
        return "{?}";
}

//==============================================================================
/** The left operand of a checked expression, waiting for its comparison. */
template <typename Left>
class ExpressionLhs
{
public:
    explicit ExpressionLhs (const Left& l) : lhs (l) {}

    template <typename Right> ExpressionResult operator== (const Right& rhs) const { return { lhs == rhs, describe ("==", rhs) }; }
    template <typename Right> ExpressionResult operator!= (const Right& rhs) const { return { lhs != rhs, describe ("!=", rhs) }; }
    template <typename Right> ExpressionResult operator<  (const Right& rhs) const { return { lhs <  rhs, describe ("<",  rhs) }; }
    template <typename Right> ExpressionResult operator>  (const Right& rhs) const { return { lhs >  rhs, describe (">",  rhs) }; }
    template <typename Right> ExpressionResult operator<= (const Right& rhs) const { return { lhs <= rhs, describe ("<=", rhs) }; }
    template <typename Right> ExpressionResult operator>= (const Right& rhs) const { return { lhs >= rhs, describe (">=", rhs) }; }

    /** A lone operand: it holds when it converts to true. */
    ExpressionResult alone() const      { return { static_cast<bool> (lhs), describeValue (lhs) }; }

private:
    template <typename Right>
    std::string describe (const char* op, const Right& rhs) const
    {
        return describeValue (lhs) + " " + op + " " + describeValue (rhs);
    }

    const Left& lhs;
};

/** Captures the first operand: Decomposer() <= a == b reads as (Decomposer() <= a) == b. */
struct Decomposer
{
    template <typename T>
    ExpressionLhs<T> operator<= (const T& value) const     { return ExpressionLhs<T> (value); }
};

inline ExpressionResult toExpressionResult (ExpressionResult r)     { return r; }

template <typename Left>
ExpressionResult toExpressionResult (const ExpressionLhs<Left>& lhs) { return lhs.alone(); }

} // namespace selfcheck
