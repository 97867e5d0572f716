#pragma once
// What a command family's header names only by reference: the table it registers into, the books,
// the platform and the session's key. Declared once here, so that a header that merely passes
// them along neither includes their definitions nor declares them again itself.

namespace velquorn::app {
class CommandTable;
}
namespace velquorn::db {
class Database;
}
namespace velquorn::platform {
class Platform;
}
namespace velquorn::security {
struct SessionKey;
}
