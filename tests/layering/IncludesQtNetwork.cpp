// Must not compile: outside platform/ the network classes are out of reach.
#include <QNetworkAccessManager>
