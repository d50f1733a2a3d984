#!/bin/sh
# Everything the module keeps between host calls is one object, `module`, so
# that a program linking the module in resets all of it with one assignment.
# A variable defined at namespace scope anywhere else in the module's sources
# would escape that reset; constants are fine.
#   check_module_variables.sh SOURCE_DIR
set -eu
cd "$1"
variables=$(grep -nE '^[A-Za-z_][A-Za-z0-9_:<>, *&]*[ *&][A-Za-z_][A-Za-z0-9_]*( MC_[A-Z_]+)?( *=.*| *\{.*\})?;$' \
    api/*.h platform/*.h platform/*.cpp config/*.h config/*.cpp circuit/*.h circuit/*.cpp cab/*.h cab/*.cpp \
    plugin/*.h plugin/*.cpp |
    grep -vE ':(inline |static )?(constexpr|const|using|typedef|extern|template|friend|return|struct|class|enum|namespace) ' ||
    true)
expected='plugin/module.cpp:[0-9]*:constinit ModuleState module;'
if [ "$(echo "$variables" | grep -vc "^$expected\$")" != 0 ] || ! echo "$variables" | grep -q "^$expected\$"; then
    echo "the module's variables should be the one object \`module\` in plugin/module.cpp; found:"
    echo "$variables"
    exit 1
fi
echo "the module's variables are the one object \`module\`"
