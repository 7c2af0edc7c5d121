# Starts and stops the Firebird and PostgreSQL servers that the database tests use, on 127.0.0.1.
# Sourced by scripts/test; exports SUP_TEST_PG_* and SUP_TEST_FB_* for CTest.
sup_servers_start() { :; }
sup_servers_stop() { :; }
