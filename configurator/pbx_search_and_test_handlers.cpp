// The Autodetect and TestConnection buttons. The PBX search and the connection test that they
// run are not part of this release yet; a click changes nothing.
#include "configurator/tallyconf_dlg.h"

namespace kelm {

void CtallyconfDlg::OnBnClickedAutodetect() {}

void CtallyconfDlg::OnBnClickedTestconnection() {}

} // namespace kelm
