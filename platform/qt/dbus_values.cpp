/*
 * Translates automation values to the variants a bus message carries, and back. Simple kinds map
 * to a D-Bus type of their own; Empty and object references travel as dictionaries marked by the
 * keys below. A container read from a message arrives as a QDBusArgument still to be decoded, so
 * its signature is tested before it is read. Shapes that do not fit give Empty or an empty list,
 * not an error.
 */
#include "platform/qt/dbus_values.h"

#include <QDBusArgument>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QVariantMap>

namespace nimbrel::platform::dbus {

namespace {

// Only written: FromVariant takes a dictionary without kBusKey as Empty, whatever else it holds.
constexpr const char* kEmptyKey = "nimbrel.empty";
constexpr const char* kBusKey = "nimbrel.bus";
constexpr const char* kPathKey = "nimbrel.path";

QVariant Unwrap(QVariant v) {
    // Variants may arrive nested once or twice.
    for (int i = 0; i < 4 && v.metaType() == QMetaType::fromType<QDBusVariant>(); ++i)
        v = qvariant_cast<QDBusVariant>(v).variant();
    return v;
}

}  // namespace

QVariant ToVariant(const AutomationValue& value) {
    return std::visit(
        [](const auto& v) -> QVariant {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::monostate>) {
                return QVariantMap{{kEmptyKey, true}};
            } else if constexpr (std::is_same_v<T, bool>) {
                return QVariant(v);
            } else if constexpr (std::is_same_v<T, std::int16_t>) {
                // fromValue keeps the 16-bit type; plain QVariant(v) would widen it to int, and
                // the value would come back as int32.
                return QVariant::fromValue<short>(v);
            } else if constexpr (std::is_same_v<T, std::int32_t>) {
                return QVariant::fromValue<int>(v);
            } else if constexpr (std::is_same_v<T, std::string>) {
                return QString::fromStdString(v);
            } else {
                return QVariantMap{{kBusKey, QString::fromStdString(v.busName)},
                                   {kPathKey, QVariant::fromValue(QDBusObjectPath(QString::fromStdString(v.path)))}};
            }
        },
        value);
}

AutomationValue FromVariant(const QVariant& in) {
    QVariant v = Unwrap(in);
    if (v.metaType() == QMetaType::fromType<QDBusArgument>()) {
        const QDBusArgument arg = qvariant_cast<QDBusArgument>(v);
        // Only our own dictionary is read; any other container is Empty
        // (reading it as a{sv} would walk off the message).
        if (arg.currentSignature() == QLatin1String("a{sv}")) {
            QVariantMap map = qdbus_cast<QVariantMap>(arg);
            if (map.contains(kBusKey)) {
                QVariant path = Unwrap(map.value(kPathKey));
                return AutomationObjectRef{Unwrap(map.value(kBusKey)).toString().toStdString(),
                                           qvariant_cast<QDBusObjectPath>(path).path().toStdString()};
            }
        }
        return std::monostate{};
    }
    // A map that never crossed a message is still a plain QVariantMap and needs no decoding.
    if (v.metaType() == QMetaType::fromType<QVariantMap>()) {
        QVariantMap map = v.toMap();
        if (map.contains(kBusKey))
            return AutomationObjectRef{map.value(kBusKey).toString().toStdString(),
                                       qvariant_cast<QDBusObjectPath>(map.value(kPathKey)).path().toStdString()};
        return std::monostate{};
    }
    switch (v.metaType().id()) {
    case QMetaType::Bool:
        return v.toBool();
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::UChar:
        return static_cast<std::int16_t>(v.toInt());
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return static_cast<std::int32_t>(v.toLongLong());
    case QMetaType::QString:
        return v.toString().toStdString();
    default:
        // Kinds that AutomationValue has no place for, a double for one, become Empty.
        return std::monostate{};
    }
}

bool IsVariantList(const QVariant& value) {
    const QVariant v = Unwrap(value);
    if (v.metaType() == QMetaType::fromType<QDBusArgument>())
        return qvariant_cast<QDBusArgument>(v).currentSignature() == QLatin1String("av");
    return v.metaType() == QMetaType::fromType<QVariantList>();
}

QVariantList ToList(const std::vector<AutomationValue>& values) {
    QVariantList out;
    // Each item is wrapped so that its kind travels with it. Should this add a layer inside the
    // array of variants, Unwrap takes it off again.
    for (const auto& v : values) out << QVariant::fromValue(QDBusVariant(ToVariant(v)));
    return out;
}

std::vector<AutomationValue> FromList(const QVariant& in) {
    std::vector<AutomationValue> out;
    QVariant v = Unwrap(in);
    if (v.metaType() == QMetaType::fromType<QDBusArgument>()) {
        const QDBusArgument arg = qvariant_cast<QDBusArgument>(v);
        // Tested before beginArray, as an array of plain strings ("as") cannot be read item by
        // item as variants.
        if (!IsVariantList(v)) return out;
        arg.beginArray();
        while (!arg.atEnd()) {
            QDBusVariant item;
            arg >> item;
            out.push_back(FromVariant(item.variant()));
        }
        arg.endArray();
    } else if (v.canConvert<QVariantList>()) {
        for (const QVariant& item : v.toList()) out.push_back(FromVariant(item));
    }
    return out;
}

// Factory and server both derive the path here, so they meet without exchanging it. The identifier
// must also make a valid path: a hyphen is allowed in a bus name but not in an object path.
QString ClassPath(const std::string& progId) {
    QString path = "/" + QString::fromStdString(progId);
    path.replace('.', '/');
    return path;
}

}  // namespace nimbrel::platform::dbus
