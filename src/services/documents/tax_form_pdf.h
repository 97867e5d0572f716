#pragma once
// Plain-paper drafts of the federal payroll returns, drawn from the figures of
// payroll_form_service on A4: Form 941 (with its Schedule B page for a semiweekly depositor),
// Forms 943/944 and Form 940. They are worksheets to copy from and say so on the page.
#include <cstdint>
#include <string>
#include <string_view>

#include "common/error.h"
#include "services/documents/pdf_service.h"

namespace velquorn::db {
class Database;
}

namespace velquorn::pdf_service {

// Draws the note in lines of at most 105 characters (a longer word alone on its line), 8 pt at
// x 20 mm, 4 mm apart from `y` down; answers the y 4 mm below the last line (`y` itself for a
// blank note).
float draw_wrapped_note(PdfLayer layer, std::string_view note, float y, PdfFont font);

Result<std::string> build_form_941_pdf(db::Database& db, std::int32_t year, std::int32_t quarter);
// `form_name` "943" gives the agricultural title; any other name the annual one, shown as sent.
Result<std::string> build_form_94x_pdf(db::Database& db, std::int32_t year,
                                       std::string_view form_name);
Result<std::string> build_form_940_pdf(db::Database& db, std::int32_t year);

}  // namespace velquorn::pdf_service
