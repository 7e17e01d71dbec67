/*
 * Turns a stored tool name into its id, exact matches only.
 */
#include "config/constants.h"

std::optional<ToolId> tool_id_from_string(std::string_view value)
{
    for (const ToolRow &row : TOOL_TABLE)
        if (row.value == value)
            return row.id;
    return std::nullopt;
}
