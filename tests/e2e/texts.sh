# Texts the program shows, as the tests expect them.
ADMIN_NOTICE="使用本扩展功能，您可能需要使用管理员权限运行本程序。如果你不是使用管理员权限运行的程序，请关闭程序并以管理员身份运行。如果你已经是用管理员身份运行，请忽略本消息"
IMMUNIZE_ALL_DONE="已经完成对全部磁盘的免疫。"
IMMUNIZE_SELECTED_DONE="已经完成对选择的磁盘的免疫。"
CANCEL_ALL_DONE="已经取消对全部磁盘的免疫。"
CANCEL_SELECTED_DONE="已经取消对选择的磁盘的免疫。"
AUTORUN_OFF_DONE="已经禁止您的计算机的自动播放（Autorun）功能。"
AUTORUN_RESTORED="已经恢复您的计算机的自动播放（Autorun）功能。"
CHOOSE_DRIVE="请先选择一个磁盘，或者输入以盘符开头的完整路径（例如 E:\）。"

POLICIES_KEY='HKCU\Software\Microsoft\Windows\CurrentVersion\Policies\Explorer'
ADVANCED_KEY='HKCU\Software\Microsoft\Windows\CurrentVersion\Explorer\Advanced'
# The first line and the empty line of every import file (printf format).
REG_HEAD='Windows Registry Editor Version 5.00\r\n\r\n'
REG_POLICIES='[HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\Explorer]\r\n'

# The quick-configuration buttons: button|file|key line|value line|value|data|message
QUICK_TWEAKS=(
  '显示文件扩展名称|kuozhan.reg|[HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Advanced]|"HideFileExt"=dword:00000000|HideFileExt|0x0|设置显示文件扩展名称成功。'
  '取消显示扩展名称|unkuozhan.reg|[HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Advanced]|"HideFileExt"=dword:00000001|HideFileExt|0x1|设置不显示文件扩展名称成功。'
  '显示被隐藏的文件|NoHide.reg|[HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\explorer\\Advanced]|"Hidden"=dword:00000001|Hidden|0x1|显示被隐藏的文件成功。'
  '不显示隐藏的文件|YesHide.reg|[HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\explorer\\Advanced]|"Hidden"=dword:00000002|Hidden|0x2|不显示隐藏的文件设置成功。'
)
