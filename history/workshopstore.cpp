#include "history/workshopstore.h"

namespace vek {

QString WorkshopStore::resolve(const QString&, QString*)
{
    return {};
}
QString WorkshopStore::setOwner(const QString&, QString*)
{
    return {};
}
RegisterEntry WorkshopStore::registerEntry(const QString& serial, QString*)
{
    RegisterEntry e;
    e.serial = serial;
    return e;
}
QList<RegisterEntry> WorkshopStore::registerEntries(QString*)
{
    return {};
}
QList<RegisterChange> WorkshopStore::registerTrail(const QString&, QString*)
{
    return {};
}
WorkshopRefusal WorkshopStore::checkRegister(const RegisterEntry&, QString*)
{
    return {};
}
QList<ServiceRecord> WorkshopStore::serviceRecords(const QString&, QString*)
{
    return {};
}
std::optional<ServiceRecord> WorkshopStore::serviceRecord(const QString&, QString*)
{
    return {};
}
WorkshopRefusal WorkshopStore::checkService(const ServiceRecord&, const QDate&, QString*)
{
    return {};
}
QList<Wearer> WorkshopStore::roster(QString*)
{
    return {};
}
std::optional<Wearer> WorkshopStore::wearer(const QString&, QString*)
{
    return {};
}
QList<DueFacts> WorkshopStore::dueFacts(QString*)
{
    return {};
}
bool WorkshopStore::writeAll(const QList<HistoryRecord>&, int*, QString*)
{
    return false;
}

}  // namespace vek
