// Access ACLs, set as setfacl sets them, for tests of who may write a
// directory.
#pragma once

#include <QList>
#include <QString>

#include <linux/posix_acl.h>

namespace world {

// One entry: tag ACL_USER_OBJ, ACL_USER, ACL_GROUP_OBJ, ACL_GROUP, ACL_MASK
// or ACL_OTHER; perm of ACL_READ, ACL_WRITE and ACL_EXECUTE; id the user or
// group of a named entry.
struct AclEntry {
    unsigned tag;
    unsigned perm;
    unsigned id;
};

// Sets path's access ACL to entries, given in the order the kernel asks for:
// owner, named users, owning group, named groups, mask, others. The kernel
// checks them and sets the mode's bits from them. false with errno set.
bool setAccessAcl(const QString &path, const QList<AclEntry> &entries);

} // namespace world
