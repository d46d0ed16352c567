#pragma once

#include <vector>

/*  What the tables of record fields (ProgramFields, ZoneFields) share: the table
    made once, each row's identifier made from its key, and the search for the
    row of a member.
*/
namespace fieldtable
{
    /** The rows with their identifiers made from their keys. */
    template <typename Field>
    std::vector<Field> withIdentifiers (std::vector<Field> rows)
    {
        for (auto& row : rows)
            row.id = row.key;

        return rows;
    }

    /** The row whose column (a member pointer of the row) holds the member, or nullptr. */
    template <typename Field, typename Member>
    const Field* findRow (const std::vector<Field>& rows, Member Field::* column, Member member)
    {
        for (const auto& row : rows)
            if (row.*column == member)
                return &row;

        return nullptr;
    }
}
