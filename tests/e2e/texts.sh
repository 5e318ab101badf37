# The program's own texts as the shell tests expect them, in one place: kept apart from the
# program's, so that a wrong text in the program still fails a test. Sourced by lib.sh.
COMPLETE_TEXT='设置为完成事项'
REOPEN_TEXT='设置为待办事项'
DELETE_TEXT='删除该事项'
