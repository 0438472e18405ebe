/*
 * Builds the raw value of the system.posix_acl_access attribute, a little-endian version header
 * then one little-endian tag, permission and id record per entry, and sets it on path with
 * setxattr.
 */
#include "accesslist.h"

#include <QByteArray>
#include <QFile>

#include <endian.h>
#include <linux/posix_acl_xattr.h>
#include <sys/xattr.h>

namespace world {

bool setAccessAcl(const QString &path, const QList<AclEntry> &entries)
{
    posix_acl_xattr_header header;
    header.a_version = htole32(POSIX_ACL_XATTR_VERSION);
    QByteArray value(reinterpret_cast<const char *>(&header), sizeof header);
    for (const AclEntry &entry : entries) {
        posix_acl_xattr_entry raw;
        raw.e_tag = htole16(entry.tag);
        raw.e_perm = htole16(entry.perm);
        const bool named = entry.tag == ACL_USER || entry.tag == ACL_GROUP;
        // Only named user and group entries carry an id; every other entry gets ACL_UNDEFINED_ID
        // whatever entry.id holds.
        raw.e_id = htole32(named ? entry.id : unsigned(ACL_UNDEFINED_ID));
        value.append(reinterpret_cast<const char *>(&raw), sizeof raw);
    }
    // Flags 0 creates the attribute or replaces an existing one.
    return setxattr(QFile::encodeName(path).constData(), "system.posix_acl_access", value.constData(),
                    std::size_t(value.size()), 0)
           == 0;
}

} // namespace world
