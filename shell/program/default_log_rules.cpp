#include "program/default_log_rules.h"

#include <QLoggingCategory>

void set_default_log_rules() { QLoggingCategory::setFilterRules(QStringLiteral("qt.webenginecontext.info=false")); }
