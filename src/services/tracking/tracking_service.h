#pragma once
// Classes and locations, the two tags with which a company sorts its amounts: the class list
// (each class with its parent's name, its depth in the tree and its full path), creating a
// class, and the location list. Classes form a tree through `parent_id`; locations are flat.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/error.h"
#include "common/json.h"
#include "db/database.h"
#include "models/tracking/tracking.h"

namespace velquorn::tracking_service {

using models::Class;
using models::ClassFilter;
using models::ClassListRow;
using models::Location;
using models::LocationFilter;
using models::LocationListRow;


// The classes that pass the filter, sorted by full name byte by byte (a class after its parent),
// equal full names in name order. Depth and path always follow the whole tree, whatever the
// filter. The table is read once and the parent links are walked in memory; a walk ends at a
// top-level class, at a parent that is gone, or at a class it has already passed, so a cycle in
// damaged data ends the walk instead of hanging.
Result<std::vector<ClassListRow>> query_classes(db::Database& db, const ClassFilter& filter);

// Creates the class and answers its id. A parent that names no class: Validation "Parent class
// {id} does not exist", nothing written. The name is stored as given (callers validate).
Result<std::int64_t> insert_class(db::Database& db, const Class& c);


// The locations that pass the filter, by name.
Result<std::vector<LocationListRow>> list_locations(db::Database& db, const LocationFilter& filter);


// --- one class or location -----------------------------------------------------------------
// The row functions below write no audit row; the audited changes further down wrap them. An
// update or delete of an id that no row has changes nothing and is no error. Texts are stored as
// given (an empty description stays empty); timestamps are never taken from the record.

// Any failure to read the row (none, a failed statement, a value of the wrong type): NotFound
// "Class {id} not found" / "Location {id} not found".
Result<Class> load_class(db::Database& db, std::int64_t id);
Result<Location> load_location(db::Database& db, std::int64_t id);

// Refusals, in this order: "Class ID required"; "Class cannot be its own parent"; "Parent class
// {id} does not exist"; "Circular reference detected: cannot set parent to a descendant" when
// the parent's chain of parents leads back to the class, or round a loop already stored (a file
// written past these checks), which would otherwise never end.
Status update_class_row(db::Database& db, const Class& c);
// Refuses a class with child classes, then one that invoice, bill, journal entry or time entry
// lines use; any other reference makes the database refuse the delete.
Status delete_class_row(db::Database& db, std::int64_t id);

// No check of any kind.
Result<std::int64_t> insert_location(db::Database& db, const Location& l);
// Refuses a record without id: "Location ID required".
Status update_location_row(db::Database& db, const Location& l);
// Refuses a location that invoice, bill, journal entry or time entry lines use.
Status delete_location_row(db::Database& db, std::int64_t id);

// The page's changes: the row function and its audit row (table "classes" or "locations",
// values {"name": ...}: the record's as sent, the stored row's before an update or delete, NULL
// when there was none) in one transaction, so every check runs inside it and a refusal writes
// nothing at all. Update and delete of an id without a row succeed and are logged.
Result<std::int64_t> create_class(db::Database& db, const Class& c);
Status update_class(db::Database& db, const Class& c);
Status delete_class(db::Database& db, std::int64_t id);
Result<std::int64_t> create_location(db::Database& db, const Location& l);
Status update_location(db::Database& db, const Location& l);
Status delete_location(db::Database& db, std::int64_t id);

}  // namespace velquorn::tracking_service
