with source as (
    select * from __source('workday', 'workers')
),

renamed as (
    select
        worker_id::varchar as employee_id,
        nullif(manager_worker_id, '')::varchar as manager_id,
        legal_first_name || ' ' || legal_last_name as full_name,
        business_title as title,
        job_family,
        cost_center_code,
        location_code,
        try_to_date(hire_date, 'YYYY-MM-DD') as hire_date,
        try_to_date(termination_date, 'YYYY-MM-DD') as termination_date,
        fte::float as fte,
        is_contractor::boolean as is_contractor,
        _fivetran_synced
    from source
)

select
    *,
    termination_date is null or termination_date > current_date as is_active,
    datediff('month', hire_date, coalesce(termination_date, current_date)) as tenure_months
from renamed
