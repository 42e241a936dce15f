#include "platform/desktop/dbusmenu/DBusMenuLayoutWriter.h"

#include "platform/desktop/dbusmenu/DBusMenuExporter_p.h"

namespace kestrova::platform::desktop {

qsizetype DBusMenuLayoutWriter::marshalledSize(const QVariantMap &properties) {
    qsizetype bytes = 40;
    for (auto it = properties.cbegin(); it != properties.cend(); ++it) {
        bytes += 24 + it.key().size();
        if (it->typeId() == QMetaType::QByteArray)
            bytes += it->toByteArray().size();
        else if (it->typeId() == QMetaType::QString)
            bytes += utf8Size(it->toString());
        else
            bytes += 8;
    }
    return bytes;
}

void DBusMenuLayoutWriter::countIn(QVariantMap &properties, qsizetype &bytes) {
    if (bytes > kMostPictureBytes)
        properties.remove(kIconData);
    bytes += marshalledSize(properties);
}

void DBusMenuLayoutWriter::hostSaid(int id, const QString &eventId) {
    if (!m_keepsShapeOfOpenRows)
        return;
    if (eventId == QLatin1String("opened"))
        m_rowsOpenInHost.insert(id);
    else if (eventId == QLatin1String("closed"))
        id == 0 ? m_rowsOpenInHost.clear() : void(m_rowsOpenInHost.erase(id));
}

void DBusMenuLayoutWriter::keepShapeOfOpenRows(DBusMenuItemPropertiesList &updated,
                                               DBusMenuItemPropertyNamesList &removed) const {
    if (!m_keepsShapeOfOpenRows || m_rowsOpenInHost.empty())
        return;
    for (DBusMenuItemProperties &row : updated) {
        if (m_rowsOpenInHost.contains(row.id)) {
            row.properties.remove(kType);
            row.properties.remove(kChildrenDisplay);
        }
    }
    updated.removeIf([](const DBusMenuItemProperties &row) { return row.properties.isEmpty(); });
    for (DBusMenuItemPropertyNames &row : removed) {
        if (m_rowsOpenInHost.contains(row.id))
            row.names.removeIf([](const QString &name) { return name == kType || name == kChildrenDisplay; });
    }
    removed.removeIf([](const DBusMenuItemPropertyNames &row) { return row.names.isEmpty(); });
}

DBusMenuLayoutItem DBusMenuLayoutWriter::node(int id, const QVariantMap &properties, const QStringList &names,
                                              Size &size) const {
    DBusMenuLayoutItem node{id, filtered(properties, names), {}};
    // GNOME Shell's host makes a row afresh whenever a layout it reads names the row's type or how it shows
    // its children, changed or not, and a submenu the person expanded collapses with it: a row open there
    // keeps the shape the host gave it.
    if (m_keepsShapeOfOpenRows && m_rowsOpenInHost.contains(id)) {
        node.properties.remove(kType);
        node.properties.remove(kChildrenDisplay);
    }
    if (m_namesVisibility && (names.isEmpty() || names.contains(kVisible)))
        node.properties.insert(kVisible, properties.value(kVisible, true));
    countIn(node.properties, size.bytes);
    return node;
}

qsizetype DBusMenuLayoutWriter::append(
    DBusMenuLayoutItem &node, std::span<const DBusMenuItemProperties> rows, Size &size,
    const std::function<DBusMenuLayoutItem(const DBusMenuItemProperties &)> &child) const {
    // Not reserved again for every slice of a long menu, each time moving every row laid out before.
    if (const qsizetype needed = node.children.size() + qsizetype(rows.size());
        node.children.capacity() < needed)
        node.children.reserve(needed);
    for (std::size_t index = 0; index < rows.size(); ++index) {
        if (size.bytes > kMostLayoutBytes) {
            const qsizetype leftOut = qsizetype(rows.size() - index);
            size.rowsLeftOut += leftOut;
            return leftOut;
        }
        node.children.append(child(rows[index]));
    }
    return 0;
}

void DBusMenuLayoutWriter::warnOfRowsLeftOut(int id, const Size &size) {
    if (size.rowsLeftOut > 0) {
        qCWarning(lcDBusMenu, "A layout of menu %d leaves out %lld rows: a message cannot hold them.", id,
                  static_cast<long long>(size.rowsLeftOut));
    }
}

bool DBusMenuLayoutWriter::send(const QDBusMessage &call, QDBusConnection connection, uint revision,
                                DBusMenuLayoutItem layout, qsizetype bytes, std::function<void()> written) {
    if (bytes < kWrittenAsideBytes) {
        connection.send(call.createReply({revision, QVariant::fromValue(layout)}));
        return false;
    }
    // The layout is the answer's own: its strings and pictures are shared with the exporter's only to be
    // read, which is safe from another thread.
    QThreadPool::globalInstance()->start([call, connection = std::move(connection), revision,
                                          layout = std::move(layout),
                                          written = std::move(written)]() mutable {
        // The message shares the layout, which is then given back to the main thread to be freed there:
        // its rows were made in the main thread's heap (see discardGradually).
        connection.send(call.createReply({revision, QVariant::fromValue(layout)}));
        // Gone at quit, when the application waits for this thread before it ends.
        if (QCoreApplication *application = QCoreApplication::instance()) {
            QMetaObject::invokeMethod(
                application,
                [layout = std::move(layout), written = std::move(written)]() mutable {
                    discardGradually(std::move(layout.children));
                    written();
                },
                Qt::QueuedConnection);
        }
    });
    return true;
}

} // namespace kestrova::platform::desktop
