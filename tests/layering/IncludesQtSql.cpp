// Must not compile: outside platform/ the database classes are out of reach.
#include <QSqlDatabase>
