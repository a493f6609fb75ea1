with employees as (
    select * from __ref('stg_hr__employees')
)

select
    employee_id,
    manager_id,
    full_name,
    title,
    level as depth,
    connect_by_root full_name as top_manager,
    sys_connect_by_path(full_name, ' > ') as reporting_path,
    iff(connect_by_isleaf = 1, false, true) as has_reports
from employees
start with manager_id is null
connect by prior employee_id = manager_id
order by reporting_path
